/* SPDX-License-Identifier: MIT */
// The bus libPlxApi serves: built from ZELK_SIM_BOARDS or ZELK_SIM_CONFIG when the simulator is
// loaded, attached to the six SDK operations, and freed when the simulator is unloaded.
#ifndef ZELK_SIM_ENVIRONMENT_BUS_H
#define ZELK_SIM_ENVIRONMENT_BUS_H

#include "simulated_bus.h"

namespace zelk_sim {

simulated_bus &environment_bus();

// Reads ZELK_SIM_BOARDS and ZELK_SIM_CONFIG and builds the bus from them; on an error prints
// one message to standard error and leaves the bus empty. Returns whether it was accepted.
bool build_bus_from_environment(simulated_bus &bus);

} // namespace zelk_sim

#endif
