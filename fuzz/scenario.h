/* SPDX-License-Identifier: MIT */
// One differential run, as its text describes it: the bus, in the simulator's language, and the
// steps applied to the library and to the reference model alike (format in scenario_text.h).
#ifndef ZELK_FUZZ_SCENARIO_H
#define ZELK_FUZZ_SCENARIO_H

#include <cstdint>
#include <string>
#include <vector>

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
    advance,             // the buses' clocks move on between two calls
    bus_statement,       // a statement applied to both running buses between two calls
};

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
    uint32_t milliseconds = 0; // advance
    std::string statement;     // bus_statement
    std::string line;          // the step as written, for the report
};

// The run starts with the library's load (process attach) and ends with its unload (process
// detach), around these steps.
struct scenario {
    std::string bus; // the text's bus statements, each on the line it was written on
    std::vector<step> steps;
};

} // namespace fuzzing

#endif
