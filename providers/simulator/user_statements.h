/* SPDX-License-Identifier: MIT */
// The user's dialect of the bus language, the one docs/simulator.md documents and the installed
// simulator reads: the devices of a bus, the faults a user rehearses and rates that move. One
// table of its statements feeds the parser, its messages, the manual's check and the fuzz
// dictionary's; the builder that its statements fill is open to a dialect that adds to it.
#ifndef ZELK_SIM_USER_STATEMENTS_H
#define ZELK_SIM_USER_STATEMENTS_H

#include "bus_description.h"
#include "statement_table.h"

#include <optional>
#include <string>
#include <vector>

namespace zelk_sim {

// A bus description as statements fill it in, holding each to the bus's limits: at most
// MAX_DEVICES devices and MAX_BOARDS boards, windows that do not overlap, the default bus only
// as its first devices.
class bus_builder {
public:
    // The device as the next in SDK index order; a board or bridge claims its window.
    void add_device(const device_entry &entry);
    // The default bus with `boards` boards, as the first devices.
    void add_default_bus(int32_t boards);
    void add_fault(const fault_entry &entry) { bus_.faults.push_back(entry); }
    void add_motion(const motion_entry &entry) { bus_.motions.push_back(entry); }

    // What the statements so far describe; a dialect that adds to this one may change the last
    // fault (its status, the calls it fails).
    bus_description &description() { return bus_; }

private:
    void claim_window(uint16_t base);

    bus_description bus_;
    std::vector<uint16_t> windows_;
    int32_t boards_ = 0;
};

// The user's statements, in the order the manual lists them.
const std::vector<statement_form> &user_forms();

// Adds the statement of user_forms()[form] to the builder; throws statement_error.
void parse_user_statement(size_t form, bus_builder &builder, const statement_arguments &arguments);

// Parses a text of the user's dialect. On an error returns nothing and sets `error` to
// "line N: ...".
std::optional<bus_description> parse_bus_description(const std::string &text, std::string &error);

} // namespace zelk_sim

#endif
