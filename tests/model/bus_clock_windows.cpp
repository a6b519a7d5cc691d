// SPDX-License-Identifier: MIT
// GetTickCount from the installed model bus, on Windows, where the library calls kernel32's
// GetTickCount through its import slot: this file points the slot at the bus's clock.
#include "bus_sdk.h"

#include "platform/windows/tick_count_slot.h"

namespace {

DWORD WINAPI bus_tick_count() {
    return model::installed_bus_ticks();
}

} // namespace

ZELK_DEFINE_TICK_COUNT_SLOT(bus_tick_count)
