// SPDX-License-Identifier: MIT
// GetTickCount from the installed model bus.
#include "bus_sdk.h"

#include "platform/tick_count.h"

extern "C" uint32_t GetTickCount(void) {
    return model::installed_bus_ticks();
}
