// SPDX-License-Identifier: MIT
// zelk_start, zelk_get_status, zelk_isready and zelk_get_count against the bus's record of
// port accesses.
#include "channel_fixture.h"

#include <gmock/gmock.h>

#include <string>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class register_access : public channel_test {};

// Builds the line that the trace shows for a port read: upper-case hex without padding, so 0x100B
// must match letter for letter.
std::string read_of(uint32_t port_number) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%X", port_number);
    return "read " + std::to_string(BOARD_0_HANDLE) + " " + text;
}

// The trace of `readings` full count readings of `channel`.
std::vector<std::string> count_reads(int32_t channel, int readings) {
    std::vector<std::string> lines;
    for (int reading = 0; reading < readings; ++reading) {
        // The count bytes are read from offset 0 upwards, lowest byte first, and this order is
        // part of what the tests fix.
        for (uint32_t offset = 0; offset < 3; ++offset) {
            lines.push_back(read_of(BOARD_0_IO_BASE + 4 * static_cast<uint32_t>(channel) + offset));
        }
    }
    return lines;
}

TEST_F(register_access, refusals_touch_nothing) {
    configure(1, 1, 5);
    const std::pair<int32_t, int32_t> refused[] = {
        {-1, 1}, {1, 1}, {INT32_MIN, 1}, {0, -1},
        {0, 4},  {0, 5}, {0, INT32_MAX}, {0, 0}, // unconfigured
    };
    for (const auto &[board, channel] : refused) {
        EXPECT_EQ(zelk_get_status(board, channel), -1) << board << "/" << channel;
        EXPECT_EQ(zelk_isready(board, channel), -1) << board << "/" << channel;
        EXPECT_EQ(zelk_get_count(board, channel), -1) << board << "/" << channel;
        EXPECT_EQ(zelk_start(board, channel, -1), 0) << board << "/" << channel;
        // 7 would be a legal replacement for channel 1, so a refusal that still stored its
        // argument would show in the parameters checked after the loop.
        EXPECT_EQ(zelk_start(board, channel, 7), 0) << board << "/" << channel;
    }
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(record(0).mode_param, 0) << "an unconfigured channel takes no replacement";
    EXPECT_EQ(record(1).mode_param, 5);
}

TEST_F(register_access, status_byte_and_ready_bit) {
    configure(2, 3, 1);
    // Bit 7 alone means ready: 0x7F has every other bit set and is not ready, while 0x80 is. The
    // status comes back as 0 to 255, so 0xFF is not mistaken for the -1 of a refusal.
    const std::pair<uint8_t, int32_t> cases[] = {{0x80, 1}, {0x7F, 0}, {0xFF, 1},
                                                 {0x00, 0}, {0x81, 1}, {0x01, 0}};
    for (const auto &[status, ready] : cases) {
        set_status(2, status);
        clear_calls();
        EXPECT_EQ(zelk_get_status(0, 2), status);
        EXPECT_EQ(zelk_isready(0, 2), ready) << int{status};
        // Two calls give two reads: neither function reuses a status read by the other.
        EXPECT_THAT(trace(), ElementsAre(read_of(port(2, 3)), read_of(port(2, 3))));
    }
}

TEST_F(register_access, failed_status_read_answers_zero) {
    configure(0, 1, 1);
    // All bits are set in the register, so the zeros below can come only from the failed read. A
    // failed read answers 0, and -1 is kept for refused arguments.
    set_status(0, 0xFF);
    fail_port_reads();
    EXPECT_EQ(zelk_get_status(0, 0), 0);
    EXPECT_EQ(zelk_isready(0, 0), 0);
}

TEST_F(register_access, not_ready_count_is_one_reading) {
    configure(1, 1, 1);
    set_status(1, 0x00);
    // The bytes are 17, 34 and 51 from offset 0 up: 3342336 + 8704 + 17 = 3351057. Three different
    // bytes expose a swapped order.
    set_count(1, 51U * 65536U + 34U * 256U + 17U);
    EXPECT_EQ(zelk_get_count(0, 1), 3351057);
    // After a status without the ready bit the three bytes are read once, with no second reading
    // to compare.
    EXPECT_THAT(trace(),
                ElementsAre(read_of(0x1007), read_of(0x1004), read_of(0x1005), read_of(0x1006)));
}

TEST_F(register_access, failed_count_byte_reads_as_zero) {
    configure(1, 1, 1);
    set_status(1, 0x00);
    set_count(1, 51U * 65536U + 34U * 256U + 17U);
    apply("fault port-read 0 1 2 status " + std::to_string(FAILURE)); // port 0x1006
    // The top byte is lost and the other two still count: 34 * 256 + 17 = 8721.
    EXPECT_EQ(zelk_get_count(0, 1), 8721);
}

TEST_F(register_access, ready_count_reads_agreeing_pairs) {
    struct pair_case {
        const char *name;
        std::vector<uint32_t> readings;
        int32_t count;
        // Number of reading pairs taken until one pair agrees.
        int attempts;
    };
    // Readings are compared two by two. 1, 2, 3, 4, 5, 5 splits into (1,2), (3,4), (5,5) and gives
    // 5 on the third attempt. In the last case the pairs are (1,2), (2,3), (3,3); comparing across
    // attempts would wrongly stop at 2.
    const pair_case cases[] = {
        {"steady", {0xABCDEF}, 0xABCDEF, 1},
        {"zero", {0}, 0, 1},
        {"largest", {0xFFFFFF}, 16777215, 1},
        {"torn twice, then steady", {1, 2, 3, 4, 5, 5}, 5, 3},
        // A later attempt never compares with a reading of an earlier one.
        {"second reading of one attempt equals the first of the next", {1, 2, 2, 3, 3, 3}, 3, 3},
    };
    for (const pair_case &c : cases) {
        SetUp();
        configure(3, 4, 2);
        set_status(3, 0x80);
        script_readings(3, c.readings);
        EXPECT_EQ(zelk_get_count(0, 3), c.count) << c.name;
        // The status is read once, before the first attempt, and not again between attempts.
        std::vector<std::string> expected = {read_of(port(3, 3))};
        const std::vector<std::string> reads = count_reads(3, 2 * c.attempts);
        expected.insert(expected.end(), reads.begin(), reads.end());
        EXPECT_THAT(trace(), ElementsAreArray(expected)) << c.name;
    }
}

TEST_F(register_access, ready_count_with_a_byte_failing_every_time_agrees_without_it) {
    configure(0, 1, 1);
    set_status(0, 0x80);
    set_count(0, 0x123456);
    apply("fault port-read 0 0 1 status " + std::to_string(FAILURE)); // port 0x1001
    // The middle byte reads as zero in both readings, so 0x123456 becomes 0x120056 and the pair
    // agrees. One status read and six byte reads make the 7 calls: a failed read does not cause
    // another attempt.
    EXPECT_EQ(zelk_get_count(0, 0), 0x120056);
    EXPECT_EQ(calls().size(), 7U);
}

TEST_F(register_access, count_that_never_holds_still_gives_up_with_minus_one) {
    configure(0, 1, 1);
    // All 200 readings differ, and the 32 that are used end well before the last value, which
    // would hold and agree with itself.
    std::vector<uint32_t> moving(200);
    for (uint32_t i = 0; i < moving.size(); ++i) {
        moving[i] = i;
    }
    set_status(0, 0x80);
    script_readings(0, moving);
    EXPECT_EQ(zelk_get_count(0, 0), -1);
    // One status read, then 16 attempts of two readings with three bytes each: 97 calls.
    EXPECT_EQ(calls().size(), 1U + 6U * 16U);
}

TEST_F(register_access, control_byte_of_every_mode) {
    struct control_case {
        int32_t mode;
        int32_t mode_param;
        uint32_t control;
    };
    // Mode 1 writes its parameter as it is and mode 4 adds 0x40, so 9 gives 0x49. Mode 3 writes
    // 0x20 whatever the parameter. Mode 2 turns 24 into 0x00 and 25 into 0x20.
    const control_case cases[] = {
        {1, 1, 0x01}, {1, 5, 0x05},  {1, 16, 0x10}, {2, 24, 0x00}, {2, 25, 0x20}, {3, 1, 0x20},
        {3, 7, 0x20}, {3, 16, 0x20}, {4, 1, 0x41},  {4, 9, 0x49},  {4, 16, 0x50},
    };
    for (const control_case &c : cases) {
        for (int32_t channel = 0; channel < CHANNELS_PER_BOARD; ++channel) {
            configure(channel, c.mode, c.mode_param);
            EXPECT_EQ(zelk_start(0, channel, -1), 1);
            const std::vector<zelk_sim::call_record> writes =
                calls_of(zelk_sim::call_kind::port_write);
            // configure clears the record on each pass, so exactly one write is expected here. The
            // assertion also guards the indexing below.
            ASSERT_EQ(writes.size(), 1U);
            EXPECT_EQ(writes[0].port, port(channel, 3));
            EXPECT_EQ(writes[0].value, c.control) << "mode " << c.mode << " param " << c.mode_param;
            EXPECT_EQ(writes[0].access_size, SDK_ACCESS_8BIT);
            EXPECT_EQ(writes[0].handle, BOARD_0_HANDLE);
        }
    }
}

TEST_F(register_access, start_writes_then_stamps_the_tick_read_after_the_write) {
    configure(3, 1, 5);
    set_ticks(777);
    // The write is made to fail, yet the start answers 1 and takes its stamp: the result of the
    // port write does not reach the caller.
    apply("fault port-write 0 3 status " + std::to_string(FAILURE));
    EXPECT_EQ(zelk_start(0, 3, -1), 1);
    EXPECT_THAT(trace(),
                ElementsAre("write " + std::to_string(BOARD_0_HANDLE) + " 0x100F 0x05", "tick"));
    EXPECT_EQ(record(3).started_at, 777U);
}

TEST_F(register_access, replacement_parameter_rule_and_that_it_lasts) {
    struct replacement_case {
        int32_t mode;
        int32_t stored;
        int32_t argument;
        int32_t kept;
        uint32_t control;
    };
    // An argument replaces the stored parameter only if the channel's mode admits it; otherwise
    // the start goes ahead with the stored one. Mode 2 refuses 16 and keeps 25, and mode 1 refuses
    // 24 and keeps 5. In mode 3 the record changes to 16 although the control byte stays 0x20.
    const replacement_case cases[] = {
        {2, 25, 16, 25, 0x20}, {2, 25, 24, 24, 0x00}, {2, 24, 25, 25, 0x20}, {2, 25, -1, 25, 0x20},
        {1, 5, 16, 16, 0x10},  {1, 5, 17, 5, 0x05},   {1, 5, 0, 5, 0x05},    {1, 5, 24, 5, 0x05},
        {1, 5, -1, 5, 0x05},   {4, 3, 1, 1, 0x41},    {3, 2, 16, 16, 0x20},  {4, 3, -2, 3, 0x43},
    };
    for (const replacement_case &c : cases) {
        configure(1, c.mode, c.stored);
        EXPECT_EQ(zelk_start(0, 1, c.argument), 1);
        EXPECT_EQ(record(1).mode_param, c.kept) << c.mode << "/" << c.argument;
        // -1 makes this start use the stored parameter, so an argument applied to the first start
        // alone would give a different byte here.
        EXPECT_EQ(zelk_start(0, 1, -1), 1);
        const std::vector<zelk_sim::call_record> writes = calls_of(zelk_sim::call_kind::port_write);
        ASSERT_EQ(writes.size(), 2U);
        EXPECT_EQ(writes[0].value, c.control) << c.mode << "/" << c.argument;
        EXPECT_EQ(writes[1].value, c.control) << "the replacement lasts";
    }
}

TEST_F(register_access, reads_change_no_field) {
    configure(2, 4, 7);
    // The start puts 9 and a fresh stamp into the record, so the comparison below also covers
    // fields that configuring alone does not set.
    ASSERT_EQ(zelk_start(0, 2, 9), 1);
    clear_calls();
    const channel_record before = record(2);
    // The clock is moved so that a read which restamped the channel would change the record.
    set_ticks(5000);
    set_status(2, 0x80);
    set_count(2, 42);
    EXPECT_EQ(zelk_get_count(0, 2), 42);
    EXPECT_EQ(zelk_get_status(0, 2), 0x80);
    EXPECT_EQ(zelk_isready(0, 2), 1);
    EXPECT_EQ(std::memcmp(&record(2), &before, sizeof before), 0);
    EXPECT_TRUE(calls_of(zelk_sim::call_kind::tick).empty());
}

// A board whose register 0x18 puts its window at 0xFFF8, 8 ports short of 16. The simulated
// board decodes 0xFFF0 to 0xFFFF, so the library's channels 0 and 1 are its channels 2 and 3,
// and every register there reads 0xFF.
class top_of_port_space : public library_test {
protected:
    void SetUp() override {
        library_test::SetUp();
        use_bus("board 0xFFF0 0 0 0 0\n"
                "register 0 0x18 0xFFF9\n"
                "port 0 * * 0xFF\n");
        ASSERT_EQ(zelk_available_boards(), 1);
        // The register holds 0xFFF9 and the base is 0xFFF8, so its lowest bit is not taken as part
        // of the address.
        ASSERT_EQ(board_table[0].io_base, 0xFFF8);
        // All four channels are configured, including those beyond the port range, so the zeros
        // expected of channel 2 below are not refusals for want of a configuration, which would be
        // -1.
        for (int32_t channel = 0; channel < CHANNELS_PER_BOARD; ++channel) {
            ASSERT_EQ(zelk_configure_channel(0, channel, 1, 3, 1.0F, 0.0F, 0.0F), 1);
        }
        clear_calls();
    }
};

TEST_F(top_of_port_space, registers_past_0xffff_are_never_accessed) {
    // Channel 1's block is 0xFFFC to 0xFFFF; channel 2's would be 0x10000 to 0x10003.
    EXPECT_EQ(zelk_get_status(0, 1), 0xFF);
    EXPECT_EQ(zelk_get_count(0, 1), 0xFFFFFF);
    clear_calls();
    // Ports out of range behave like failed reads: the status is 0, hence not ready, and the count
    // is one reading of three zero bytes.
    EXPECT_EQ(zelk_get_status(0, 2), 0);
    EXPECT_EQ(zelk_isready(0, 2), 0);
    EXPECT_EQ(zelk_get_count(0, 2), 0);
    set_ticks(321);
    // The control port would be 0xFFF8 + 12 + 3 = 0x10007, so nothing is written, but the start
    // still succeeds and stamps the record.
    EXPECT_EQ(zelk_start(0, 3, -1), 1);
    EXPECT_EQ(board_table[0].channels[3].started_at, 321U);
    int32_t counts[4] = {-1, -1, -1, -1};
    EXPECT_EQ(zelk_auto_counts_board(0, counts), 1);
    for (const zelk_sim::call_record &call : calls()) {
        // Tick reads are recorded as well, so the port is checked only on calls that have one. The
        // loop covers everything since the last clear: the single reads, the start and the whole
        // board step.
        if (call.kind == zelk_sim::call_kind::port_read ||
            call.kind == zelk_sim::call_kind::port_write) {
            EXPECT_LE(call.port, 0xFFFFU) << zelk_sim::describe(call);
        }
    }
}

} // namespace
