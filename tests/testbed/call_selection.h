/* SPDX-License-Identifier: MIT */
// Which calls a fault makes fail, by their number: every call, or those a statement lists
// (`calls 2,5`), the list repeating every P calls when it says so (`calls 1,3 of every 7`). A
// real SDK fails now and then, not on every call; a library must survive a failure on whichever
// call it comes. Calls are counted from when the fault is stated, separately for each device,
// register, channel or offset it names: the simulator copies a fault's selection for each.
#ifndef ZELK_TESTBED_CALL_SELECTION_H
#define ZELK_TESTBED_CALL_SELECTION_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelk_sim {

class call_selection {
public:
    call_selection() = default; // every call
    call_selection(std::vector<uint32_t> numbers, uint32_t period)
        : numbers_(std::move(numbers)), period_(period) {}

    // Counts one call the fault covers: true when the fault makes it fail.
    bool select_next();

    // The selection as a simulated fault asks it (injected_failure::selects_call).
    std::function<bool()> as_selector() const;

private:
    std::vector<uint32_t> numbers_; // call numbers from 1; none: every call
    uint32_t period_ = 0;           // 0: the numbers once; P: they repeat every P calls
    uint64_t counted_ = 0;
};

// Takes a "calls N[,N...] [of every P]" clause out of a fault statement's words. Nothing when
// the words hold none; throws statement_error for a clause that does not parse.
std::optional<call_selection> take_calls(std::vector<std::string> &words);

// The numbers of `fault call OPERATION N[,N...] [of every P]`: words[0] is the list, an
// "of every P" may follow it, and nothing else. Throws `usage` when more follows.
call_selection call_numbers(const std::vector<std::string> &words, const std::string &usage);

} // namespace zelk_sim

#endif
