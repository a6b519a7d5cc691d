// SPDX-License-Identifier: MIT
// GetTickCount from the simulator's clock, on Windows, for programs that link the zelk core
// directly with the simulated bus. The core calls kernel32's GetTickCount through its import
// slot; this file points the slot at the simulator's clock.
#include "attached_bus.h"
#include "platform/windows/tick_count_slot.h"

namespace {

DWORD WINAPI simulator_tick_count() {
    return zelk_sim::read_attached_ticks();
}

} // namespace

ZELK_DEFINE_TICK_COUNT_SLOT(simulator_tick_count)
