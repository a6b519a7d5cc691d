/* SPDX-License-Identifier: MIT */
// The test bed's dialect of the bus language: the user's (providers/simulator/user_statements.h)
// and the statements that make the bus answer as an unkind SDK or board would, for the core's
// own tests: call-indexed faults and the `calls`/`status` modifiers, counting searches that lie,
// searches that move the index, quirks, handle numbering, raw PCI devices, scripted answers and
// the virtual clock. README.md beside this file documents each statement of its table.
#ifndef ZELK_TESTBED_STATEMENTS_H
#define ZELK_TESTBED_STATEMENTS_H

#include "scripted_answers.h"
#include "sdk_quirks.h"
#include "simulator/bus_description.h"
#include "simulator/statement_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk_sim {

// The six SDK operations, as `fault call` names them.
enum sdk_call : int32_t {
    call_find,
    call_config_read,
    call_open,
    call_close,
    call_port_read,
    call_port_write,
    SDK_CALL_KINDS
};

// fault call OPERATION N[,N...] [of every P]
struct call_fault_entry {
    sdk_call call = call_find;
    injected_failure failure;
};

// fault index-search INDEX hands-back N; the index may be EVERY.
struct hand_back_entry {
    int32_t index = 0;
    index_hand_back hand_back;
    int line = 0;
};

// clock virtual START, clock steps MS...
struct clock_entry {
    std::optional<uint32_t> virtual_start;      // tick count the virtual clock starts at
    std::optional<std::vector<uint32_t>> steps; // milliseconds, one per tick read, in turn
};

struct testbed_description {
    bus_description bus; // what the user's statements, and `pci`, describe
    std::vector<call_fault_entry> call_faults;
    std::optional<uint32_t> counted_devices; // what a lying counting search answers
    std::vector<hand_back_entry> hand_backs;
    std::vector<port_entry> ports;
    std::vector<register_entry> registers;
    uint8_t quirks = 0; // sdk_quirk bits
    std::optional<sdk_handle> first_handle;
    clock_entry clock;
};

// Every statement of the dialect: the user's forms first, then the test bed's own.
const std::vector<statement_form> &testbed_forms();

// The test bed's own statements, and the modifiers a fault that fails an operation may take.
const std::vector<statement_form> &testbed_own_forms();
const std::vector<statement_form> &testbed_modifiers();

// The names of the operations `fault call` takes, in sdk_call order.
const std::vector<std::string> &sdk_call_names();

// Parses a text of the test bed's dialect. On an error returns nothing and sets `error` to
// "line N: ...".
std::optional<testbed_description> parse_testbed_description(const std::string &text,
                                                             std::string &error);

} // namespace zelk_sim

#endif
