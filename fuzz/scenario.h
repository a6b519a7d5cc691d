/* SPDX-License-Identifier: MIT */
// One differential run: a model bus and the steps applied to the library and to the reference
// model alike. Plain fixed-size data; input_decoding turns fuzzer bytes into it and back.
#ifndef ZELK_FUZZ_SCENARIO_H
#define ZELK_FUZZ_SCENARIO_H

#include "bus_description.h"

#include <cstdint>

namespace fuzzing {

enum class step_kind : uint8_t {
    available_boards,
    configure_channel,
    get_status,
    isready,
    get_count,
    start,
    auto_count_channel,
    auto_counts_board,
    loader_notification, // process detach (reason 0) ends the run: the library leaves
    advance_clock,       // the bus's clock jumps between two calls
    set_port_byte,       // a board changes a register between two calls
};
constexpr int STEP_KINDS = 11;

struct step {
    step_kind kind = step_kind::available_boards;
    int32_t board = 0;
    int32_t channel = 0;
    int32_t mode = 0;
    int32_t mode_param = 0;  // configure_channel, start
    uint32_t mode_value = 0; // bit patterns of the real-valued arguments
    uint32_t extra_value_1 = 0;
    uint32_t extra_value_2 = 0;
    bool null_slot = false;    // the automatic steps get a null output pointer
    int32_t slot_preset = -1;  // what the output slots hold before the call
    uint32_t reason = 0;       // loader_notification
    uint32_t milliseconds = 0; // advance_clock
    uint8_t device = 0;        // set_port_byte
    uint8_t offset = 0;
    uint8_t byte = 0;
};

constexpr int MAX_STEPS = 200;

// The run starts with the library's load (process attach) and ends with its unload (process
// detach), around these steps.
struct scenario {
    model::bus_description bus;
    uint16_t step_count = 0;
    step steps[MAX_STEPS];
};

} // namespace fuzzing

#endif
