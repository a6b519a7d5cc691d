// SPDX-License-Identifier: MIT
// GetTickCount from the simulator's clock, for programs that link the zelk core directly with
// the simulated bus: under the virtual clock the core's 20 ms wait and the boards' gates then
// run on one clock that the program advances.
#include "platform/tick_count.h"
#include "sim_control.h"

extern "C" uint32_t GetTickCount(void) {
    return zelk_sim_ticks();
}
