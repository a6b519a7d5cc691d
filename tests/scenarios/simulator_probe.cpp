// SPDX-License-Identifier: MIT
// Prints how the simulator built its bus from this process's environment: the number of boards
// and the configuration error, if any. The privilege test runs it as a setuid program.
#include "simulator/sim_control.h"

#include <cstdio>

int main() {
    const char *error = zelk_sim_config_error();
    std::printf("%d boards; %s\n", zelk_sim_board_count(), error[0] != '\0' ? error : "accepted");
    return 0;
}
