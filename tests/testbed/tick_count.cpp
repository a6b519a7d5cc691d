// SPDX-License-Identifier: MIT
// GetTickCount from the attached bus's clock (bus.h), for programs that link the zelk core with
// the simulated bus: under the virtual clock the core's 20 ms wait and the boards' gates then
// run on one clock that the program advances.
#include "platform/tick_count.h"
#include "attached_bus.h"

extern "C" uint32_t GetTickCount(void) {
    return zelk_sim::read_attached_ticks();
}
