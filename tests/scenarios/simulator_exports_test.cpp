// SPDX-License-Identifier: MIT
// libPlxApi's control functions over the bus it serves, as a program that loads the library
// uses them: building the bus from a text of the user's dialect, stating faults to it as it
// runs, the figures of its channels and its counters.
#include "served_bus_fixture.h"

#include <string>
#include <tuple>

namespace {

using control_functions = served_bus_test;

TEST_F(control_functions, a_text_builds_the_bus_or_is_refused_with_its_message) {
    EXPECT_EQ(refusal(zelk_sim_load_config, "board 0x300\nboard 0x400 1 2 3 4\n"), "");
    EXPECT_EQ(zelk_sim_board_count(), 2);
    EXPECT_EQ(zelk_sim_channel(0, 3, ZELK_SIM_CHANNEL_RATE), 4U) << "the board listed last";
    EXPECT_STREQ(zelk_sim_config_error(), "");

    EXPECT_EQ(refusal(zelk_sim_load_config, "board 0x300\nboard 0x300\n"),
              "line 2: the I/O window at 0x300 overlaps another device's window");
    // The two boards of the text accepted before are gone as well: a refused load does not keep
    // the old bus.
    EXPECT_EQ(device_count(), 0U);
    EXPECT_STREQ(zelk_sim_config_error(),
                 "line 2: the I/O window at 0x300 overlaps another device's window");

    char message[8] = "unusedX";
    EXPECT_EQ(zelk_sim_load_config("bord", message, sizeof message), 0);
    EXPECT_STREQ(message, "line 1:") << "cut to the slot, and ended";
    EXPECT_EQ(zelk_sim_load_config("bord", nullptr, 0), 0) << "no message slot is needed";
    EXPECT_EQ(zelk_sim_load_config(nullptr, nullptr, 0), 1) << "no text: an empty bus";
    EXPECT_EQ(device_count(), 0U);
    // A load that succeeds clears the stored error of the refused one before it.
    EXPECT_STREQ(zelk_sim_config_error(), "");
}

// The boards statement: the default bus with N boards, N from 0 to the limit, before any other
// device.
TEST_F(control_functions, a_boards_statement_builds_the_default_bus_with_that_many_boards) {
    for (const int32_t boards : {0, 1, 8, ZELK_SIM_MAX_BOARDS}) {
        const std::string text = "boards " + std::to_string(boards);
        EXPECT_EQ(refusal(zelk_sim_load_config, text.c_str()), "");
        EXPECT_EQ(zelk_sim_board_count(), boards);
        EXPECT_EQ(device_count(), static_cast<uint32_t>(boards + 2));
    }
    const std::string above = "boards " + std::to_string(ZELK_SIM_MAX_BOARDS + 1);
    EXPECT_EQ(refusal(zelk_sim_load_config, above.c_str()),
              "line 1: " + above + " is above " + std::to_string(ZELK_SIM_MAX_BOARDS));
    EXPECT_EQ(zelk_sim_board_count(), 0);
    EXPECT_EQ(refusal(zelk_sim_load_config, "device 0x8086 0x100E\nboards 1"),
              "line 2: boards must come before any board, bridge or device");
}

TEST_F(control_functions, statements_applied_to_the_running_bus_keep_its_handles_and_counters) {
    const sdk_handle handle = open_board(0);
    ASSERT_EQ(write_control(handle, 0xE000, 1, 0x05), SDK_SUCCESS);
    EXPECT_EQ(refusal(zelk_sim_apply, "fault port-write 0 1\nfault ready-stuck 0 2 set"), "");
    EXPECT_EQ(write_control(handle, 0xE000, 1, 0x05), ZELK_SIM_STATUS_INJECTED_FAULT);
    EXPECT_TRUE(ready(handle, 0xE000, 2));
    EXPECT_EQ(zelk_sim_counter(ZELK_SIM_OPEN_HANDLES), 1U);
    EXPECT_EQ(zelk_sim_counter(ZELK_SIM_PORT_WRITES), 2U);
    EXPECT_EQ(zelk_sim_channel(0, 1, ZELK_SIM_CHANNEL_STARTS), 1U);

    EXPECT_EQ(refusal(zelk_sim_apply, "fault open 0\nboard 0x300"),
              "a running bus takes fault and rate statements only");
    EXPECT_EQ(refusal(zelk_sim_apply, "boards 4"),
              "a running bus takes fault and rate statements only");
    EXPECT_EQ(zelk_sim_board_count(), 2);
    EXPECT_EQ(refusal(zelk_sim_apply, "fault open 0\n# then\nfault port-read 2 0 0"),
              "line 3: board 2 does not exist (the bus has 2 boards)");
    device_location location = any_device_location();
    uint32_t first = 0;
    ASSERT_EQ(PlxPciDeviceFind(&location, &first), SDK_SUCCESS);
    sdk_handle refused = 0;
    EXPECT_EQ(PlxPciDeviceOpen(&location, &refused), ZELK_SIM_STATUS_INJECTED_FAULT)
        << "the statement before the refused one holds";

    zelk_sim_reset();
    EXPECT_EQ(zelk_sim_counter(ZELK_SIM_OPEN_HANDLES), 0U) << "a reset forgets the handles";
    EXPECT_EQ(PlxPciDeviceOpen(&location, &refused), SDK_SUCCESS) << "and takes the faults away";
}

TEST_F(control_functions, channel_figures_tell_rate_starts_and_last_control) {
    EXPECT_EQ(zelk_sim_channel(1, 2, ZELK_SIM_CHANNEL_RATE), 70000U);
    // The figure is unsigned, so -1 shows as the largest 64-bit value. A control byte goes up to
    // 0xFF, so the two cannot be confused.
    EXPECT_EQ(zelk_sim_channel(1, 2, ZELK_SIM_CHANNEL_LAST_CONTROL), UINT64_MAX)
        << "-1 before the first control byte";
    const sdk_handle handle = open_board(1);
    ASSERT_EQ(write_control(handle, 0xE100, 2, 0x41), SDK_SUCCESS);
    ASSERT_EQ(write_control(handle, 0xE100, 2, 0x07), SDK_SUCCESS);
    // Each control byte counts as a start, even when the channel was already started, while the
    // last control keeps just the newest value.
    EXPECT_EQ(zelk_sim_channel(1, 2, ZELK_SIM_CHANNEL_STARTS), 2U);
    EXPECT_EQ(zelk_sim_channel(1, 2, ZELK_SIM_CHANNEL_LAST_CONTROL), 0x07U);

    EXPECT_EQ(zelk_sim_set_rate(1, 2, 123), 1);
    EXPECT_EQ(zelk_sim_channel(1, 2, ZELK_SIM_CHANNEL_RATE), 123U);
    // ZELK_SIM_EVERY stands for all boards or all channels, so one call reaches channel 0 of board
    // 0, which was not named before.
    EXPECT_EQ(zelk_sim_set_rate(ZELK_SIM_EVERY, ZELK_SIM_EVERY, 9), 1);
    EXPECT_EQ(zelk_sim_channel(0, 0, ZELK_SIM_CHANNEL_RATE), 9U);
    // A rate one above the maximum and a board that does not exist are both refused with 0, and
    // the rate of 9 must survive both.
    EXPECT_EQ(zelk_sim_set_rate(0, 0, ZELK_SIM_MAX_RATE + 1), 0);
    EXPECT_EQ(zelk_sim_set_rate(2, 0, 1), 0);
    EXPECT_EQ(zelk_sim_channel(0, 0, ZELK_SIM_CHANNEL_RATE), 9U) << "a refused rate changes none";

    // One value is out of range in each entry: board 2, channel 4, board -1 and figure 3. The
    // answer is 0, which can also be a true number of starts, so a caller cannot detect a bad
    // argument by it.
    for (const auto &[board, channel, figure] :
         {std::tuple{2, 0, ZELK_SIM_CHANNEL_RATE}, std::tuple{0, 4, ZELK_SIM_CHANNEL_RATE},
          std::tuple{-1, 0, ZELK_SIM_CHANNEL_STARTS}, std::tuple{1, 2, 3}}) {
        EXPECT_EQ(zelk_sim_channel(board, channel, figure), 0U)
            << board << "/" << channel << " figure " << figure;
    }
}

// The installed simulator reads the user's dialect only: a statement of the test bed's is as
// unknown to it as a misspelt one, and a modifier of the test bed's is a word too many.
TEST_F(control_functions, a_statement_of_the_test_bed_is_refused_as_unknown) {
    struct refused_case {
        const char *text;
        const char *message;
    };
    const refused_case cases[] = {
        {"board 0xE000\nfault count-search lies 3",
         "line 2: unknown statement \"fault count-search lies\" (expected \"fault count-search\")"},
        {"quirk handle-on-failed-open",
         "line 1: unknown statement \"quirk\" (expected boards, board, bridge, device, fault or "
         "rate)"},
        {"handles from 100",
         "line 1: unknown statement \"handles\" (expected boards, board, bridge, device, fault or "
         "rate)"},
        {"clock virtual 0", "line 1: unknown statement \"clock\" (expected boards, board, bridge, "
                            "device, fault or rate)"},
        {"pci 0x10B5 0x9050", "line 1: unknown statement \"pci\" (expected boards, board, bridge, "
                              "device, fault or rate)"},
        {"board 0xE000\nfault call open 1",
         "line 2: unknown fault \"call\" (expected count-search, index-search, config-read, open, "
         "busy, port-read, port-write, ready-stuck or restless)"},
        {"board 0xE000\nfault open 0 calls 2", "line 2: expected \"fault open INDEX\""},
        {"board 0xE000\nfault index-search 0 hands-back 1",
         "line 2: expected \"fault index-search INDEX\""},
    };
    for (const refused_case &test : cases) {
        EXPECT_EQ(refusal(zelk_sim_load_config, test.text), test.message);
        EXPECT_EQ(device_count(), 0U) << test.text;
    }
    EXPECT_EQ(refusal(zelk_sim_apply, "quirk high-bits-on-read"),
              "line 1: unknown statement \"quirk\" (expected boards, board, bridge, device, fault "
              "or rate)");
}

TEST_F(control_functions, each_counter_counts_its_own_kind_until_cleared) {
    const sdk_handle handle = open_board(0);
    // This handle is closed at once and its value kept, to serve below for an access and a second
    // close through a dead handle.
    const sdk_handle closed = open_board(1);
    ASSERT_EQ(PlxPciDeviceClose(closed), SDK_SUCCESS);
    // One variable serves all the calls below, since their values do not matter here. Board 0's
    // window runs from 0xE000 to 0xE00F, so 0xE00F is its last good port and 0xE010 the first one
    // outside.
    uint32_t value = 0;
    (void)PlxIoPortRead(handle, 0xE000, SDK_ACCESS_8BIT, &value);  // a good read
    (void)PlxIoPortRead(closed, 0xE100, SDK_ACCESS_8BIT, &value);  // through a closed handle
    (void)PlxIoPortRead(handle, 0xE000, 2, &value);                // wider than a byte
    (void)PlxIoPortWrite(handle, 0xE010, SDK_ACCESS_8BIT, &value); // past the window
    (void)PlxIoPortWrite(handle, 0xE00F, SDK_ACCESS_8BIT, &value); // a good write
    (void)PlxPciDeviceClose(closed);                               // a second close

    struct counter_case {
        int32_t counter;
        uint64_t count;
    };
    // Strays are counted by kind and also as port accesses: two of the 3 reads and one of the 2
    // writes went astray, which makes 3 in all. The second close counts as a failed close and not
    // as a stray. The numbers 8 and -1 name no counter and read as 0.
    const counter_case counters[] = {
        {ZELK_SIM_STRAY_ANY, 3},
        {ZELK_SIM_STRAY_HANDLE_NOT_OPEN, 1},
        {ZELK_SIM_STRAY_ACCESS_SIZE, 1},
        {ZELK_SIM_STRAY_OUTSIDE_WINDOW, 1},
        {ZELK_SIM_PORT_READS, 3},
        {ZELK_SIM_PORT_WRITES, 2},
        {ZELK_SIM_FAILED_CLOSES, 1},
        {ZELK_SIM_OPEN_HANDLES, 1},
        {8, 0},
        {-1, 0},
    };
    for (const counter_case &expected : counters) {
        EXPECT_EQ(zelk_sim_counter(expected.counter), expected.count) << expected.counter;
    }
    zelk_sim_clear_counters();
    for (const counter_case &expected : counters) {
        // The number of open handles is a present state and not a tally, so clearing leaves it at
        // 1 for the board that is still open.
        const uint64_t left = expected.counter == ZELK_SIM_OPEN_HANDLES ? 1 : 0;
        EXPECT_EQ(zelk_sim_counter(expected.counter), left) << expected.counter;
    }
}

} // namespace
