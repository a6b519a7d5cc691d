// SPDX-License-Identifier: MIT
// The reference model on its own, on worked examples of the behaviour it stands for: when it
// and the library disagree, these show which reading of the contract the model holds. Each
// example runs the model on a simulated bus described in the simulator's language.
#include "reference_model.h"

#include "testbed/bus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using zelk_sim::call_kind;
using zelk_sim::call_record;

// The model on a bus of its own: attached, recording, on the virtual clock, for the test's life.
struct model_on_bus {
    // Recording starts last, so the record holds just what the model does later. The model itself
    // makes no discovery here: each test calls available_boards or loader_notification first.
    explicit model_on_bus(const std::string &description) : bus(description), attached(bus) {
        // A description may set the clock itself, as "clock virtual 10" does. Starting it again at
        // 0 would throw that time away and break the tests that depend on it.
        if (!bus.clock_is_virtual()) {
            bus.use_virtual_clock(0);
        }
        bus.start_recording();
    }

    // The calls recorded since the last look, with the bus's answers.
    std::vector<std::string> calls() {
        std::vector<std::string> lines;
        for (const call_record &call : bus.recorded()) {
            lines.push_back(zelk_sim::describe_with_answer(call));
        }
        // Emptying the record lets a test check one step at a time: each look shows only the calls
        // made since the one before.
        bus.clear_record();
        return lines;
    }

    // The indices discovery searched, in the order it searched them. The opening count goes
    // through the same find call, so it is told apart by its request value and left out. Like
    // calls(), this empties the whole record, the calls of other kinds included.
    std::vector<int32_t> searched_indices() {
        std::vector<int32_t> indices;
        for (const call_record &call : bus.recorded()) {
            if (call.kind == call_kind::find && call.request != SDK_COUNT_REQUEST) {
                indices.push_back(static_cast<int32_t>(call.request));
            }
        }
        bus.clear_record();
        return indices;
    }

    // The order of these members matters: the attachment is built from the bus, and destruction
    // runs in reverse, so the library goes first and the bus outlives its attachment.
    zelk_sim::bus bus;
    zelk_sim::attachment attached;
    model::library library;
};

// A counter board as its configuration registers read: BAR2 as given.
std::string board_with_bar2(const char *bar2) {
    // The value is the raw register, not the port base: its lowest bits are dropped, so 0x1001
    // gives the base 0x1000.
    return std::string("pci 0x10B5 0x9050 subsystem 0x249610B5 bar2 ") + bar2 + "\n";
}

// Three boards sit at indices 0 to 2 and the walk starts at 2. Index 2 fills slot 0 and index 0
// fills slot 1; the failed search at index 1 uses up neither a slot nor a handle, so the handles
// are 100 and 101.
TEST(reference_model, discovery_walks_down_and_fills_the_table_in_that_order) {
    model_on_bus run(board_with_bar2("0x1001") + board_with_bar2("0x1103") +
                     board_with_bar2("0xFFFF2201") +
                     "fault index-search 1\n" // the search at index 1 always fails
                     "handles from 100\n");

    EXPECT_EQ(run.library.available_boards(), 2);
    // Index 0 is still searched after the failure at 1: one failed search does not end the walk.
    EXPECT_EQ(run.searched_indices(), (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(run.library.board(0).io_base, 0x2200); // bits 16 to 31 dropped
    EXPECT_EQ(run.library.board(1).io_base, 0x1000);
    EXPECT_EQ(run.library.board(0).device_handle, 100U);
    EXPECT_EQ(run.library.board(1).device_handle, 101U);
}

// With ten boards the walk opens indices 9 down to 2, which fills the eight slots. Indices 1 and 0
// are still searched and have their registers read, but neither is opened.
TEST(reference_model, a_full_table_still_tests_every_remaining_index_without_opening) {
    std::string ten_boards;
    for (int index = 0; index < 10; ++index) {
        ten_boards += "board " + std::to_string(0x1000 + 0x10 * index) + "\n";
    }
    model_on_bus run(ten_boards);

    EXPECT_EQ(run.library.available_boards(), 8);
    EXPECT_EQ(run.library.board(7).io_base, 0x1020); // index 2
    EXPECT_EQ(run.bus.open_handles(), 8);
    const std::vector<std::string> calls = run.calls();
    // Three calls for each of the two indices left over: the search, then the registers at 0x2C
    // and 0x18. An open among them would shift this tail and fail the comparison.
    const std::vector<std::string> tail(calls.end() - 6, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "find 1 9050/10B5 any:any '' -> ok", "config 1:1 0x2C -> 0x249610B5",
                        "config 1:1 0x18 -> 0x00001011", "find 0 9050/10B5 any:any '' -> ok",
                        "config 1:0 0x2C -> 0x249610B5", "config 1:0 0x18 -> 0x00001001"}));
}

// The first discovery holds handles 100 and 101. The second closes both, in table order, before it
// even counts the devices, so the number of open handles ends at two and not four.
TEST(reference_model, rediscovery_closes_the_previous_boards_first) {
    model_on_bus run("board 0x1000\nboard 0x1100\nhandles from 100\n");
    ASSERT_EQ(run.library.loader_notification(1), 1);
    run.bus.clear_record();

    EXPECT_EQ(run.library.available_boards(), 2);
    const std::vector<std::string> calls = run.calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
              (std::vector<std::string>{"close 100 -> ok", "close 101 -> ok",
                                        "count 9050/10B5 any:any '' -> ok"}));
    EXPECT_EQ(run.bus.open_handles(), 2);
    run.library.loader_notification(0);
    EXPECT_EQ(run.bus.open_handles(), 0);
}

// A search may hand back another index than the one asked for. The walk goes on from one below the
// smaller of the two. Starting at 3, "+5" hands back 8 and the next index is still 2, while "-1"
// hands back 2 and the next index is 1. 0x80000000 is negative as a signed number and ends the
// walk. This way the index falls at each step and the walk must end.
TEST(reference_model, the_walk_never_goes_upwards_whatever_index_comes_back) {
    struct handed_back_case {
        const char *handed_back;
        std::vector<int32_t> indices;
    };
    const handed_back_case cases[] = {
        {"+5", {3, 2, 1, 0}},
        {"0x7FFFFFFF", {3, 2, 1, 0}},
        {"-1", {3, 1}},
        {"0x80000000", {3}},
    };
    for (const handed_back_case &test : cases) {
        model_on_bus run(std::string("board 0x1000\nboard 0x1100\nboard 0x1200\nboard 0x1300\n"
                                     "fault index-search * hands-back ") +
                         test.handed_back + "\n");
        run.library.available_boards();
        EXPECT_EQ(run.searched_indices(), test.indices) << test.handed_back;
    }
}

TEST(reference_model, configuration_tests_the_bit_patterns_of_its_settings) {
    struct configuration_case {
        int32_t mode;
        int32_t param;
        uint32_t value;
        uint32_t extra_1;
        uint32_t extra_2;
        int32_t stored;
    };
    // The values are the bits of 32-bit floats. Modes 1, 3 and 4 are tried at the edges 1.0
    // (0x3F800000) and 99.0 (0x42C60000), with the nearest float outside each refused. Mode 2
    // takes the smallest normal number (0x00800000) up to 1.0, and refuses a subnormal, negative
    // zero and 0x3F800001. The extras are refused when they are NaN, but minus infinity and
    // negative zero pass.
    const configuration_case cases[] = {
        {1, 1, 0x3F800000, 0, 0, 1},
        {4, 16, 0x42C60000, 0, 0, 1},
        {3, 5, 0x3F7FFFFF, 0, 0, 0},
        {1, 5, 0x42C60001, 0, 0, 0},
        {2, 24, 0x00800000, 0, 0, 1},
        {2, 25, 0x3F800000, 0, 0, 1},
        {2, 25, 0x007FFFFF, 0, 0, 0},
        {2, 25, 0x80000000, 0, 0, 0},
        {2, 25, 0x3F800001, 0, 0, 0},
        {2, 16, 0x3F000000, 0, 0, 0},
        {1, 17, 0x3F800000, 0, 0, 0},
        {1, 0, 0x3F800000, 0, 0, 0},
        {0, 1, 0x3F800000, 0, 0, 0},
        {5, 1, 0x3F800000, 0, 0, 0},
        {1, 5, 0x7F800000, 0, 0, 0},
        {1, 5, 0x7FC00000, 0, 0, 0},
        {1, 5, 0x3F800000, 0x7F800001, 0, 0},
        {1, 5, 0x3F800000, 0, 0xFFC00000, 0},
        {1, 5, 0x3F800000, 0xFF800000, 0x80000000, 1},
    };
    for (const configuration_case &test : cases) {
        // A new bus and model for each case, so a refused configuration must leave the channel's
        // mode at its initial 0.
        model_on_bus run("board 0x1000\nclock virtual 10\n");
        run.library.available_boards();
        char label[96];
        snprintf(label, sizeof label, "mode %d param %d value %08X extras %08X %08X", test.mode,
                 test.param, test.value, test.extra_1, test.extra_2);
        EXPECT_EQ(run.library.configure_channel(0, 2, test.mode, test.param, test.value,
                                                test.extra_1, test.extra_2),
                  test.stored)
            << label;
        EXPECT_EQ(run.library.board(0).channels[2].mode, test.stored == 1 ? test.mode : 0) << label;
        if (test.stored == 1) {
            // Storing a configuration sets the start time 21 ms back: 10 - 21 wraps to 0xFFFFFFF5.
            // That is just past the 20 ms wait, so the first automatic step can start the channel
            // at once.
            EXPECT_EQ(run.library.board(0).channels[2].started_at, 0xFFFFFFF5U) << label;
        }
    }
}

// Channel 1 is not ready, so its count is read once, lowest byte first: 0x11, 0x22 and 0x33 make
// 0x332211, or 3351057. Channel 2 is ready but its count keeps moving, so no pair of readings
// agrees and the answer is -1.
TEST(reference_model, count_readings_and_their_bound) {
    model_on_bus run("board 0x1000\n"
                     "port 0 1 0 17\nport 0 1 1 34\nport 0 1 2 51\n" // channel 1, not ready
                     "port 0 2 3 0x80\nfault restless 0 2\n" // channel 2, ready, never still
                     "handles from 100\n");
    run.library.available_boards();
    run.library.configure_channel(0, 1, 1, 1, 0x3F800000, 0, 0);
    run.library.configure_channel(0, 2, 1, 1, 0x3F800000, 0, 0);
    run.bus.clear_record();

    EXPECT_EQ(run.library.get_count(0, 1), 3351057);
    EXPECT_EQ(run.calls(),
              (std::vector<std::string>{"read 100 0x1007 -> 0x00", "read 100 0x1004 -> 0x11",
                                        "read 100 0x1005 -> 0x22", "read 100 0x1006 -> 0x33"}));
    EXPECT_EQ(run.library.get_count(0, 2), -1);
    // One status read, then two readings of three bytes for each attempt.
    EXPECT_EQ(run.calls().size(), 1U + 6U * model::COUNT_ATTEMPTS);
}

// The base is 0xFFF4 and each channel takes four ports. Channel 2's control port is 0xFFF4 + 8 + 3
// = 0xFFFF, the last one there is, and channel 3 would begin at 0x10000.
TEST(reference_model, registers_past_port_0xffff_are_never_reached) {
    // Channel 3's block lies at 0x10000 to 0x10003.
    model_on_bus run(board_with_bar2("0xFFF5") + "handles from 100\n");
    run.library.available_boards();
    run.library.configure_channel(0, 3, 4, 16, 0x3F800000, 0, 0);
    run.library.configure_channel(0, 2, 4, 16, 0x3F800000, 0, 0);
    run.bus.clear_record();

    EXPECT_EQ(run.library.get_status(0, 3), 0);
    EXPECT_EQ(run.library.get_count(0, 3), 0);
    EXPECT_EQ(run.library.start(0, 3, -1), 1);
    // The status and the count were answered as 0 without any bus call. The start still reports 1
    // and reads the tick for its start time, but writes nothing; a port cut to 16 bits would have
    // hit port 0x0003.
    EXPECT_EQ(run.calls(), (std::vector<std::string>{"tick -> 0"}));
    EXPECT_EQ(run.library.start(0, 2, -1), 1);
    EXPECT_EQ(run.calls(), (std::vector<std::string>{"write 100 0xFFFF 0x50 -> ok", "tick -> 0"}));
    EXPECT_EQ(run.bus.stray_accesses(), 0U);
}

TEST(reference_model, an_automatic_step_waits_twenty_milliseconds_across_the_wrap) {
    struct window_case {
        uint32_t started;
        uint32_t now;
        bool restarted;
    };
    // The wait is judged on the wrapped difference. From 0xFFFFFFFB to 10 is 15 ms, so there is no
    // restart. From 20 to 0 the difference is 0xFFFFFFEC, which is 20 ms the other way round, and
    // that also counts as inside the wait. A difference of 0x80000000 is far outside it in either
    // direction.
    const window_case cases[] = {
        {100, 120, false},
        {100, 121, true},
        {0xFFFFFFFB, 10, false},
        {0, 0x80000000, true},
        {20, 0, false},
        {0, 0xFFFFFFEC, false},
        {0x80000000, 0xFFFFFFFF, true},
    };
    for (const window_case &test : cases) {
        // With the ready bit held clear no count can be delivered, so the elapsed time alone
        // decides whether the step restarts the channel.
        model_on_bus run("board 0x1000\nfault ready-stuck 0 0 clear\nclock virtual " +
                         std::to_string(test.started) + "\n");
        run.library.available_boards();
        run.library.configure_channel(0, 0, 1, 1, 0x3F800000, 0, 0);
        // This start replaces the start time set by configuring, which lies 21 ms back and would
        // let every case restart.
        run.library.start(0, 0, -1);
        // Unsigned subtraction wraps, so a case whose end is below its start moves the clock
        // forward through zero.
        run.bus.advance_ms(test.now - test.started);
        run.bus.clear_record();
        int32_t slot = -1;

        EXPECT_EQ(run.library.auto_count_channel(0, 0, &slot), 1);
        EXPECT_EQ(slot, -1);
        // A step still inside the wait stops after the first two of these calls.
        const bool restarted = run.calls().size() == 4; // status, tick, write, tick
        EXPECT_EQ(restarted, test.restarted) << test.started << " to " << test.now;
    }
}

} // namespace
