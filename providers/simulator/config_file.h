/* SPDX-License-Identifier: MIT */
// The simulator's inputs from outside: its environment variables and the configuration file
// one of them names. Neither may be trusted: a privileged program that happens to run on the
// simulator must not read a file of its caller's choosing, and a FIFO, a device or a huge file
// in place of the configuration must not hang or exhaust the program that loads the simulator.
#ifndef ZELK_SIM_CONFIG_FILE_H
#define ZELK_SIM_CONFIG_FILE_H

#include "simulator_limits.h"

#include <cstddef>
#include <string>

namespace zelk_sim {

constexpr size_t MOST_CONFIG_BYTES = ZELK_SIM_MAX_CONFIG_BYTES;

// The variable's value, or null when it is unset or empty. A privileged process (setuid or
// setgid, or with capabilities gained at exec) sees every variable as unset.
const char *environment_value(const char *name);

// Reads the whole configuration file. It is opened without waiting and must be a regular file
// of at most MOST_CONFIG_BYTES; otherwise false, with `error` saying why.
bool read_config_file(const char *path, std::string &text, std::string &error);

} // namespace zelk_sim

#endif
