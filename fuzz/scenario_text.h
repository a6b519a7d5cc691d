/* SPDX-License-Identifier: MIT */
// A fuzzer input, or a seed of fuzz/corpus, as text: the bus in the simulator's language
// (docs/simulator.md, sim_control.h) and, on lines of their own, the steps of the run. A line
// whose first word is `step` is a step; every other line belongs to the bus.
//
//   step available_boards
//   step configure_channel BOARD CHANNEL MODE PARAM VALUE EXTRA1 EXTRA2
//   step get_status BOARD CHANNEL
//   step isready BOARD CHANNEL
//   step get_count BOARD CHANNEL
//   step start BOARD CHANNEL PARAM
//   step auto_count_channel BOARD CHANNEL SLOT
//   step auto_counts_board BOARD SLOT
//   step loader_notification REASON     (0, process detach, ends the run)
//   step advance MILLISECONDS           the buses' virtual clocks move on
//   step bus STATEMENT...               a statement applied to both running buses
//
// Integers are decimal or 0x-prefixed hexadecimal, with an optional minus sign, from -2^31 to
// 2^32 - 1, taken modulo 2^32 (0x80000000 is the most negative index). A real value is a decimal
// number (`50`, `0.5`, `-0`, `1e30`, `inf`, `-nan`) or, for any bit pattern at all, `0x` and up
// to eight hexadecimal digits (`0x7F800001`, a signalling NaN). SLOT is what the output slots
// hold before the call, or `null` for a null output pointer. `#` starts a comment.
//
// The buses run on the virtual clock: from tick 0 unless the text sets one (`clock virtual N`).
//
// A text the reader refuses is no finding: it names no run. Besides a line that does not
// parse, it refuses more than MAX_STEPS steps, and a counting search that lies with a count from
// MOST_WALKED_COUNT + 1 to 2^31: a correct discovery walks every index below such a count, one
// SDK search each, which would take minutes. (A count above 2^31 reads as a negative index and
// ends the walk at once.)
#ifndef ZELK_FUZZ_SCENARIO_TEXT_H
#define ZELK_FUZZ_SCENARIO_TEXT_H

#include "scenario.h"

#include <cstddef>
#include <optional>
#include <string>

namespace fuzzing {

constexpr size_t MAX_STEPS = 400;
constexpr uint32_t MOST_WALKED_COUNT = 64;

// The run `text` describes, or nothing with `why` saying which line the reader refuses and why.
// The bus statements are not checked here: building the buses does that.
std::optional<scenario> read_scenario(const std::string &text, std::string &why);

} // namespace fuzzing

#endif
