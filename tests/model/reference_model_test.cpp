// SPDX-License-Identifier: MIT
// The reference model on its own, on worked examples of the behaviour it stands for: when it
// and the library disagree, these show which reading of the contract the model holds.
#include "model_bus.h"
#include "reference_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using model::call_kind;

// A bus with counter boards at SDK indices 0 to n - 1, board i at I/O base bases[i].
model::bus_description boards_at(std::initializer_list<uint32_t> bar2_values) {
    model::bus_description description;
    for (uint32_t bar2 : bar2_values) {
        model::device_description &device = description.devices[description.device_count];
        device.slot = description.device_count;
        device.bar2_register = bar2;
        ++description.device_count;
    }
    return description;
}

std::vector<std::string> trace(const model::bus &sdk) {
    std::vector<std::string> lines;
    for (int index = 0; index < sdk.call_count(); ++index) {
        char text[160];
        model::describe_call(sdk.call(index), text, sizeof text);
        lines.emplace_back(text);
    }
    return lines;
}

std::vector<call_kind> kinds(const model::bus &sdk) {
    std::vector<call_kind> seen;
    for (int index = 0; index < sdk.call_count(); ++index) {
        seen.push_back(sdk.call(index).kind);
    }
    return seen;
}

std::vector<int32_t> searched_indices(const model::bus &sdk) {
    std::vector<int32_t> indices;
    for (int index = 0; index < sdk.call_count(); ++index) {
        const model::sdk_call &call = sdk.call(index);
        if (call.kind == call_kind::find && call.request != SDK_COUNT_REQUEST) {
            indices.push_back(static_cast<int32_t>(call.request));
        }
    }
    return indices;
}

TEST(reference_model, discovery_walks_down_and_fills_the_table_in_that_order) {
    model::bus_description description = boards_at({0x1001, 0x1103, 0xFFFF2201});
    description.devices[1].find = {0x7F, 0x201}; // the search at index 1 always fails
    model::bus sdk(description);
    model::library library(sdk);

    EXPECT_EQ(library.available_boards(), 2);
    EXPECT_EQ(searched_indices(sdk), (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(library.board(0).io_base, 0x2200); // bits 16 to 31 dropped
    EXPECT_EQ(library.board(1).io_base, 0x1000);
    EXPECT_EQ(library.board(0).device_handle, 100U);
    EXPECT_EQ(library.board(1).device_handle, 101U);
}

TEST(reference_model, a_full_table_still_tests_every_remaining_index_without_opening) {
    model::bus_description description;
    for (uint32_t index = 0; index < 10; ++index) {
        description.devices[index].slot = index;
        description.devices[index].bar2_register = 0x1001 + 0x10 * index;
    }
    description.device_count = 10;
    model::bus sdk(description);
    model::library library(sdk);

    EXPECT_EQ(library.available_boards(), 8);
    EXPECT_EQ(library.board(7).io_base, 0x1020); // index 2
    const std::vector<std::string> calls = trace(sdk);
    const std::vector<std::string> tail(calls.end() - 6, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "find 1 9050/10B5 any:any '' -> ok", "config 0:1 0x2C -> 0x249610B5 ok",
                        "config 0:1 0x18 -> 0x00001011 ok", "find 0 9050/10B5 any:any '' -> ok",
                        "config 0:0 0x2C -> 0x249610B5 ok", "config 0:0 0x18 -> 0x00001001 ok"}));
}

TEST(reference_model, rediscovery_closes_the_previous_boards_first) {
    model::bus sdk(boards_at({0x1001, 0x1101}));
    model::library library(sdk);
    ASSERT_EQ(library.loader_notification(1), 1);
    sdk.clear_calls();

    EXPECT_EQ(library.available_boards(), 2);
    const std::vector<std::string> calls = trace(sdk);
    EXPECT_EQ(
        std::vector<std::string>(calls.begin(), calls.begin() + 3),
        (std::vector<std::string>{"close 100", "close 101", "count 9050/10B5 any:any '' -> ok"}));
    EXPECT_EQ(sdk.open_handle_count(), 2);
    library.loader_notification(0);
    EXPECT_EQ(sdk.open_handle_count(), 0);
}

TEST(reference_model, the_walk_never_goes_upwards_whatever_index_comes_back) {
    struct handed_back_case {
        model::index_rewrite rewrite;
        std::vector<int32_t> indices;
    };
    const handed_back_case cases[] = {
        {{model::index_rewrite_kind::raise_by, 5}, {3, 2, 1, 0}},
        {{model::index_rewrite_kind::set_to, 0x7FFFFFFF}, {3, 2, 1, 0}},
        {{model::index_rewrite_kind::lower_by, 1}, {3, 1}},
        {{model::index_rewrite_kind::set_to, 0x80000000}, {3}},
    };
    for (const handed_back_case &test : cases) {
        model::bus_description description = boards_at({0x1001, 0x1101, 0x1201, 0x1301});
        description.index_rewrite_count = 1;
        description.index_rewrites[0] = test.rewrite;
        model::bus sdk(description);
        model::library library(sdk);
        library.available_boards();
        EXPECT_EQ(searched_indices(sdk), test.indices) << static_cast<int>(test.rewrite.kind);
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
        model::bus_description description = boards_at({0x1001});
        description.clock_start = 10;
        model::bus sdk(description);
        model::library library(sdk);
        library.available_boards();
        char label[96];
        snprintf(label, sizeof label, "mode %d param %d value %08X extras %08X %08X", test.mode,
                 test.param, test.value, test.extra_1, test.extra_2);
        EXPECT_EQ(library.configure_channel(0, 2, test.mode, test.param, test.value, test.extra_1,
                                            test.extra_2),
                  test.stored)
            << label;
        EXPECT_EQ(library.board(0).channels[2].mode, test.stored == 1 ? test.mode : 0) << label;
        if (test.stored == 1) {
            EXPECT_EQ(library.board(0).channels[2].started_at, 0xFFFFFFF5U) << label;
        }
    }
}

TEST(reference_model, count_readings_and_their_bound) {
    model::bus_description description = boards_at({0x1001});
    model::port_program &ports = description.devices[0].ports;
    ports.value[4] = 17; // channel 1, not ready
    ports.value[5] = 34;
    ports.value[6] = 51;
    ports.value[11] = 0x80; // channel 2, ready, byte 0 moving at every read
    ports.moving = 1U << 8;
    model::bus sdk(description);
    model::library library(sdk);
    library.available_boards();
    library.configure_channel(0, 1, 1, 1, 0x3F800000, 0, 0);
    library.configure_channel(0, 2, 1, 1, 0x3F800000, 0, 0);
    sdk.clear_calls();

    EXPECT_EQ(library.get_count(0, 1), 3351057);
    EXPECT_EQ(trace(sdk), (std::vector<std::string>{"read 100 0x1007 size 0 -> 0x00 ok",
                                                    "read 100 0x1004 size 0 -> 0x11 ok",
                                                    "read 100 0x1005 size 0 -> 0x22 ok",
                                                    "read 100 0x1006 size 0 -> 0x33 ok"}));
    sdk.clear_calls();
    EXPECT_EQ(library.get_count(0, 2), -1);
    EXPECT_EQ(sdk.call_count(), 1 + 6 * model::COUNT_ATTEMPTS);
}

TEST(reference_model, registers_past_port_0xffff_are_never_reached) {
    model::bus sdk(boards_at({0xFFF5})); // channel 3's block lies at 0x10000 to 0x10003
    model::library library(sdk);
    library.available_boards();
    library.configure_channel(0, 3, 4, 16, 0x3F800000, 0, 0);
    library.configure_channel(0, 2, 4, 16, 0x3F800000, 0, 0);
    sdk.clear_calls();

    EXPECT_EQ(library.get_status(0, 3), 0);
    EXPECT_EQ(library.get_count(0, 3), 0);
    EXPECT_EQ(library.start(0, 3, -1), 1);
    EXPECT_EQ(kinds(sdk), (std::vector<call_kind>{call_kind::tick}));
    sdk.clear_calls();
    EXPECT_EQ(library.start(0, 2, -1), 1);
    EXPECT_EQ(trace(sdk),
              (std::vector<std::string>{"write 100 0xFFFF size 0 0x50 -> ok", "tick -> 0"}));
    EXPECT_EQ(sdk.violation_count(), 0);
}

TEST(reference_model, an_automatic_step_waits_twenty_milliseconds_across_the_wrap) {
    struct window_case {
        uint32_t started;
        uint32_t now;
        bool restarted;
    };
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
        model::bus_description description = boards_at({0x1001});
        description.clock_start = test.started;
        model::bus sdk(description);
        model::library library(sdk);
        library.available_boards();
        library.configure_channel(0, 0, 1, 1, 0x3F800000, 0, 0);
        library.start(0, 0, -1);
        sdk.advance_clock(test.now - test.started);
        sdk.clear_calls();
        int32_t slot = -1;

        EXPECT_EQ(library.auto_count_channel(0, 0, &slot), 1);
        EXPECT_EQ(slot, -1);
        const bool restarted = sdk.call_count() == 4; // status, tick, write, tick
        EXPECT_EQ(restarted, test.restarted) << test.started << " to " << test.now;
    }
}

} // namespace
