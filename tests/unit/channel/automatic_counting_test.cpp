// SPDX-License-Identifier: MIT
// zelk_auto_count_channel and zelk_auto_counts_board: one step of the cycle per call.
#include "channel_fixture.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;

// The trace line of an access to board 0.
std::string access(const char *operation, const char *rest) {
    return std::string(operation) + " " + std::to_string(BOARD_0_HANDLE) + " " + rest;
}

class automatic_counting : public channel_test {
protected:
    // Puts channel 0 in the started state at tick `started_at`, not ready.
    void start_at(uint32_t started_at) {
        // zelk_start is given -1, which keeps the configured parameter 5, and its stamp replaces
        // the one left by configuring. Clearing the calls last drops the start's own write and
        // tick read, so a later trace holds only the step under test.
        configure(0, 1, 5);
        set_ticks(started_at);
        ASSERT_EQ(zelk_start(0, 0, -1), 1);
        set_status(0, 0x00);
        clear_calls();
    }
};

TEST_F(automatic_counting, refusals_touch_nothing) {
    configure(1, 1, 5);
    int32_t slot = 1234;
    // Channel 1 is configured, so the first two pairs fail on the board index alone. The last pair
    // has valid indices but names a channel that was never configured.
    const std::pair<int32_t, int32_t> refused[] = {{-1, 1}, {1, 1}, {0, -1},
                                                   {0, 4},  {0, 5}, {0, 0}};
    for (const auto &[board, channel] : refused) {
        EXPECT_EQ(zelk_auto_count_channel(board, channel, &slot), -1) << board << "/" << channel;
    }
    EXPECT_EQ(zelk_auto_count_channel(0, 1, nullptr), -1);
    EXPECT_EQ(slot, 1234);
    EXPECT_TRUE(calls().empty());
}

TEST_F(automatic_counting, ready_channel_delivers_its_count_then_restarts) {
    configure(2, 4, 7);
    set_status(2, 0x80);
    set_count(2, 0x010203);
    set_ticks(4242);
    int32_t slot = -1;
    EXPECT_EQ(zelk_auto_count_channel(0, 2, &slot), 1);
    EXPECT_EQ(slot, 0x010203);
    EXPECT_EQ(record(2).started_at, 4242U);
    EXPECT_EQ(record(2).mode_param, 7);
    // The first status read decides that the channel is ready and the second belongs to the count,
    // which then takes two agreeing readings. The restart writes mode 4 with parameter 7 as 0x47.
    // The only tick read is the one for the new stamp, so a ready channel restarts whatever its
    // age.
    EXPECT_THAT(trace(), ElementsAre(access("read", "0x100B"), access("read", "0x100B"),
                                     access("read", "0x1008"), access("read", "0x1009"),
                                     access("read", "0x100A"), access("read", "0x1008"),
                                     access("read", "0x1009"), access("read", "0x100A"),
                                     access("write", "0x100B 0x47"), "tick"));
}

TEST_F(automatic_counting, ready_channel_with_no_stable_count_delivers_nothing_but_restarts) {
    configure(0, 1, 5);
    // No two readings are equal, and 100 is more than the 32 (16 attempts of two) a count takes
    // before giving up, so the script never reaches its last, holding value.
    std::vector<uint32_t> moving(100);
    for (uint32_t i = 0; i < moving.size(); ++i) {
        moving[i] = i * 3;
    }
    set_status(0, 0x80);
    script_readings(0, moving);
    int32_t slot = -1;
    EXPECT_EQ(zelk_auto_count_channel(0, 0, &slot), 1);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(calls_of(zelk_sim::call_kind::port_write).size(), 1U);
}

// The distance is the shorter way round the 32-bit tick circle, and a restart needs more than 20.
// From 0xFFFFFFF5 to 10 is 11 + 10 = 21 ms, which restarts; from 0xFFFFFFFB it is 15 ms, which
// waits.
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
        set_ticks(c.now);
        int32_t slot = -7;
        EXPECT_EQ(zelk_auto_count_channel(0, 0, &slot), 1);
        // A return of 1 means the step was carried out, not that a count was delivered: the slot
        // keeps its old value whether the channel waits or restarts.
        EXPECT_EQ(slot, -7);
        if (c.restarted) {
            // The first tick read measures the distance and the second, after the write, gives the
            // new stamp.
            EXPECT_THAT(trace(), ElementsAre(access("read", "0x1003"), "tick",
                                             access("write", "0x1003 0x05"), "tick"))
                << std::hex << c.started_at << " " << c.now;
            EXPECT_EQ(record(0).started_at, c.now);
        } else {
            EXPECT_THAT(trace(), ElementsAre(access("read", "0x1003"), "tick"))
                << std::hex << c.started_at << " " << c.now;
            // Waiting must leave the stamp alone, or repeated polling would push the restart back
            // for ever.
            EXPECT_EQ(record(0).started_at, c.started_at);
        }
    }
}

TEST_F(automatic_counting, restart_stamps_a_tick_read_of_its_own) {
    start_at(100);
    set_ticks(200);
    // The clock moves 3 ms per tick read: the window check sees 200, which is 100 ms after the
    // start, and the stamp taken after the write sees 203.
    bus().set_tick_step_ms(3);
    int32_t slot = 0;
    EXPECT_EQ(zelk_auto_count_channel(0, 0, &slot), 1);
    EXPECT_EQ(record(0).started_at, 203U);
}

TEST_F(automatic_counting, first_step_after_configuration_starts_the_channel_at_once) {
    // Configuring at tick 5 stamps the channel 21 ms back, at 0xFFFFFFF0, so the step at the same
    // tick is already past the 20 ms window and starts it.
    set_ticks(5);
    configure(1, 2, 25);
    set_status(1, 0x00);
    int32_t slot = -1;
    EXPECT_EQ(zelk_auto_count_channel(0, 1, &slot), 1);
    EXPECT_THAT(trace(), ElementsAre(access("read", "0x1007"), "tick",
                                     access("write", "0x1007 0x20"), "tick"));
}

TEST_F(automatic_counting, first_step_after_a_start_in_the_same_millisecond_waits) {
    // A real start stamps the current tick, so the distance here is 0 and the step only looks.
    start_at(5);
    int32_t slot = -1;
    EXPECT_EQ(zelk_auto_count_channel(0, 0, &slot), 1);
    EXPECT_THAT(trace(), ElementsAre(access("read", "0x1003"), "tick"));
}

TEST_F(automatic_counting, failed_status_read_counts_as_not_ready) {
    start_at(0);
    // Tick 21 is just past the window, so a status taken as not ready leads to a restart, with the
    // slot untouched even though the register holds the ready bit.
    set_ticks(21);
    set_status(0, 0x80);
    fail_port_reads();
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
    // The starting values all differ, so a skipped channel's slot shows both that it was left
    // alone and that no result was shifted into it.
    int32_t counts[4] = {-1, -2, -3, -4};
    EXPECT_EQ(zelk_auto_counts_board(0, counts), 1);
    EXPECT_THAT(counts, ElementsAre(111, -2, 333, -4));
    for (const zelk_sim::call_record &call : calls_of(zelk_sim::call_kind::port_read)) {
        // Allowed are channel 0's ports, below 0x1004, and channel 2's, 0x1008 to 0x100B.
        EXPECT_TRUE(call.port < port(1, 0) || (call.port >= port(2, 0) && call.port < port(3, 0)))
            << zelk_sim::describe(call);
    }
}

TEST_F(automatic_counting, board_step_with_nothing_configured_touches_nothing) {
    int32_t counts[4] = {9, 9, 9, 9};
    // A board without configured channels is still a success, and not even the clock is read.
    EXPECT_EQ(zelk_auto_counts_board(0, counts), 1);
    EXPECT_THAT(counts, ElementsAre(9, 9, 9, 9));
    EXPECT_TRUE(calls().empty());
}

TEST_F(automatic_counting, board_step_refusals) {
    // With a configured channel present, a call that got past the argument checks would show up as
    // port reads.
    configure(0, 1, 5);
    int32_t counts[4] = {9, 9, 9, 9};
    EXPECT_EQ(zelk_auto_counts_board(-1, counts), -1);
    EXPECT_EQ(zelk_auto_counts_board(1, counts), -1);
    EXPECT_EQ(zelk_auto_counts_board(0, nullptr), -1);
    EXPECT_THAT(counts, ElementsAre(9, 9, 9, 9));
    EXPECT_TRUE(calls().empty());
}

} // namespace
