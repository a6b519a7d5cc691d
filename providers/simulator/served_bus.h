/* SPDX-License-Identifier: MIT */
// The one bus a PlxApi library serves, which its six exported operations answer from and its
// control functions (sim_control.h) act on. Each PlxApi build provides it, over a dialect of
// the bus language of its own: libPlxApi's (environment_bus.cpp) over the user's, the test
// bed's (tests/testbed) over the test bed's. Built from the environment at load, freed at unload.
#ifndef ZELK_SIM_SERVED_BUS_H
#define ZELK_SIM_SERVED_BUS_H

#include "simulated_bus.h"

#include <string>

namespace zelk_sim {

// The served bus; its lock guards every use.
simulated_bus &served_bus();

// The served bus rebuilt as `text` describes it, as at load; on an error false, the bus left
// empty, `error` saying which line.
bool load_served_bus(const std::string &text, std::string &error);

// Statements applied to the served bus as it runs; false at the first that does not fit.
bool apply_to_served_bus(const std::string &text, std::string &error);

// The served bus rebuilt from ZELK_SIM_BOARDS or ZELK_SIM_CONFIG (environment_config.cpp); on
// an error one message on standard error and an empty bus.
bool reload_served_bus();

// The message of the last failed build of the served bus, "" after a good one.
std::string &served_bus_error();

} // namespace zelk_sim

#endif
