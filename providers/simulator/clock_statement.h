/* SPDX-License-Identifier: MIT */
// The clock as a text states it: `clock virtual START`, the virtual clock from START ticks, and
// `clock steps MS...`, a clock that a tick read moves on by the next step in turn. A text can then
// describe an exact run whole, down to a tick count that wraps or that a waiting loop sees move.
#ifndef ZELK_SIM_CLOCK_STATEMENT_H
#define ZELK_SIM_CLOCK_STATEMENT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk_sim {

struct clock_entry {
    std::optional<uint32_t> virtual_start;      // tick count the virtual clock starts at
    std::optional<std::vector<uint32_t>> steps; // milliseconds, one per tick read, in turn
};

// Adds a clock statement to what the text said of the clock; throws statement_error.
void parse_clock(const std::vector<std::string> &words, clock_entry &clock);

} // namespace zelk_sim

#endif
