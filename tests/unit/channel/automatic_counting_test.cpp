// SPDX-License-Identifier: MIT
// zelk_auto_count_channel and zelk_auto_counts_board: one step of the cycle per call.
#include "channel_fixture.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;

class automatic_counting : public channel_test {
protected:
    // Puts channel 0 in the started state at tick `started_at`, not ready.
    static void start_at(uint32_t started_at) {
        configure(0, 1, 5);
        fake::bus().ticks = started_at;
        ASSERT_EQ(zelk_start(0, 0, -1), 1);
        set_status(0, 0x00);
        fake::clear_calls();
    }
};

TEST_F(automatic_counting, refusals_touch_nothing) {
    configure(1, 1, 5);
    int32_t slot = 1234;
    const std::pair<int32_t, int32_t> refused[] = {{-1, 1}, {1, 1}, {0, -1},
                                                   {0, 4},  {0, 5}, {0, 0}};
    for (const auto &[board, channel] : refused) {
        EXPECT_EQ(zelk_auto_count_channel(board, channel, &slot), -1) << board << "/" << channel;
    }
    EXPECT_EQ(zelk_auto_count_channel(0, 1, nullptr), -1);
    EXPECT_EQ(slot, 1234);
    EXPECT_TRUE(fake::bus().calls.empty());
}

TEST_F(automatic_counting, ready_channel_delivers_its_count_then_restarts) {
    configure(2, 4, 7);
    set_status(2, 0x80);
    set_count(2, 0x010203);
    fake::bus().ticks = 4242;
    int32_t slot = -1;
    EXPECT_EQ(zelk_auto_count_channel(0, 2, &slot), 1);
    EXPECT_EQ(slot, 0x010203);
    EXPECT_EQ(record(2).started_at, 4242U);
    EXPECT_EQ(record(2).mode_param, 7);
    EXPECT_THAT(fake::trace(),
                ElementsAre("read 100 0x100B", "read 100 0x100B", "read 100 0x1008",
                            "read 100 0x1009", "read 100 0x100A", "read 100 0x1008",
                            "read 100 0x1009", "read 100 0x100A", "write 100 0x100B 0x47", "tick"));
}

TEST_F(automatic_counting, ready_channel_with_no_stable_count_delivers_nothing_but_restarts) {
    configure(0, 1, 5);
    std::vector<uint32_t> moving(100);
    for (uint32_t i = 0; i < moving.size(); ++i) {
        moving[i] = i * 3;
    }
    script_readings(0, 0x80, moving);
    int32_t slot = -1;
    EXPECT_EQ(zelk_auto_count_channel(0, 0, &slot), 1);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(fake::calls_of(fake::call_kind::port_write).size(), 1U);
}

TEST_F(automatic_counting, wait_window_is_20_ms_either_side_across_the_wrap) {
    struct window_case {
        uint32_t started_at;
        uint32_t now;
        bool restarted;
    };
    const window_case cases[] = {
        {1000, 1000, false},
        {1000, 1020, false},
        {1000, 1021, true},
        {0xFFFFFFFB, 10, false}, // wrapped: 15 ms
        {0xFFFFFFF5, 10, true},  // wrapped: 21 ms
        {10, 0xFFFFFFFF, false}, // stamp 11 ms ahead
        {1020, 1000, false},     // a stamp 2^32 - 20 ms old is 20 ms away
        {1021, 1000, true},
        {0x80000000, 0, true}, // 2^31, the largest distance
        {0x7FFFFFFF, 0xFFFFFFFF, true},
        {0, 0x7FFFFFFF, true},
    };
    for (const window_case &c : cases) {
        start_at(c.started_at);
        fake::bus().ticks = c.now;
        int32_t slot = -7;
        EXPECT_EQ(zelk_auto_count_channel(0, 0, &slot), 1);
        EXPECT_EQ(slot, -7);
        if (c.restarted) {
            EXPECT_THAT(fake::trace(),
                        ElementsAre("read 100 0x1003", "tick", "write 100 0x1003 0x05", "tick"))
                << std::hex << c.started_at << " " << c.now;
            EXPECT_EQ(record(0).started_at, c.now);
        } else {
            EXPECT_THAT(fake::trace(), ElementsAre("read 100 0x1003", "tick"))
                << std::hex << c.started_at << " " << c.now;
            EXPECT_EQ(record(0).started_at, c.started_at);
        }
    }
}

TEST_F(automatic_counting, restart_stamps_a_tick_read_of_its_own) {
    start_at(100);
    fake::bus().ticks = 200;
    fake::bus().tick_step = 3;
    int32_t slot = 0;
    EXPECT_EQ(zelk_auto_count_channel(0, 0, &slot), 1);
    EXPECT_EQ(record(0).started_at, 203U);
}

TEST_F(automatic_counting, first_step_after_configuration_starts_the_channel_at_once) {
    fake::bus().ticks = 5;
    configure(1, 2, 25);
    set_status(1, 0x00);
    int32_t slot = -1;
    EXPECT_EQ(zelk_auto_count_channel(0, 1, &slot), 1);
    EXPECT_THAT(fake::trace(),
                ElementsAre("read 100 0x1007", "tick", "write 100 0x1007 0x20", "tick"));
}

TEST_F(automatic_counting, first_step_after_a_start_in_the_same_millisecond_waits) {
    start_at(5);
    int32_t slot = -1;
    EXPECT_EQ(zelk_auto_count_channel(0, 0, &slot), 1);
    EXPECT_THAT(fake::trace(), ElementsAre("read 100 0x1003", "tick"));
}

TEST_F(automatic_counting, failed_status_read_counts_as_not_ready) {
    start_at(0);
    fake::bus().ticks = 21;
    fake::bus().port_reader = [](sdk_handle, uint32_t) {
        return fake::port_reply{fake::FAILURE, 0x80};
    };
    int32_t slot = -1;
    EXPECT_EQ(zelk_auto_count_channel(0, 0, &slot), 1);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(record(0).started_at, 21U);
}

TEST_F(automatic_counting, board_step_skips_unconfigured_channels) {
    configure(0, 1, 5);
    configure(2, 3, 1);
    set_status(0, 0x80);
    set_count(0, 111);
    set_status(2, 0x80);
    set_count(2, 333);
    int32_t counts[4] = {-1, -2, -3, -4};
    EXPECT_EQ(zelk_auto_counts_board(0, counts), 1);
    EXPECT_THAT(counts, ElementsAre(111, -2, 333, -4));
    for (const fake::sdk_call &call : fake::calls_of(fake::call_kind::port_read)) {
        EXPECT_TRUE(call.port < port(1, 0) || (call.port >= port(2, 0) && call.port < port(3, 0)))
            << fake::describe(call);
    }
}

TEST_F(automatic_counting, board_step_with_nothing_configured_touches_nothing) {
    int32_t counts[4] = {9, 9, 9, 9};
    EXPECT_EQ(zelk_auto_counts_board(0, counts), 1);
    EXPECT_THAT(counts, ElementsAre(9, 9, 9, 9));
    EXPECT_TRUE(fake::bus().calls.empty());
}

TEST_F(automatic_counting, board_step_refusals) {
    configure(0, 1, 5);
    int32_t counts[4] = {9, 9, 9, 9};
    EXPECT_EQ(zelk_auto_counts_board(-1, counts), -1);
    EXPECT_EQ(zelk_auto_counts_board(1, counts), -1);
    EXPECT_EQ(zelk_auto_counts_board(0, nullptr), -1);
    EXPECT_THAT(counts, ElementsAre(9, 9, 9, 9));
    EXPECT_TRUE(fake::bus().calls.empty());
}

} // namespace
