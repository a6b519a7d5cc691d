// SPDX-License-Identifier: MIT
// GetTickCount from the simulator's clock, on Windows, for programs that link the zelk core
// directly with the simulated bus. The core calls kernel32's GetTickCount through its import
// slot; this file points the slot at the simulator's clock.
#include "platform/windows/tick_count_slot.h"
#include "sim_control.h"

namespace {

DWORD WINAPI simulator_tick_count() {
    return zelk_sim_ticks();
}

} // namespace

ZELK_DEFINE_TICK_COUNT_SLOT(simulator_tick_count)
