/* SPDX-License-Identifier: MIT */
// The first 9050 bridge of the attached bus, searched for and opened as a library would: what
// the simulator's statement tests call the SDK through.
#ifndef ZELK_TESTS_SIMULATOR_FIRST_BRIDGE_H
#define ZELK_TESTS_SIMULATOR_FIRST_BRIDGE_H

#include "sdk/bridge_sdk.h"
#include "sdk_locations.h"

// The handle of the first bridge; 0 when the search or the open fails.
inline sdk_handle open_first_bridge() {
    device_location location = bridge_location();
    uint32_t index = 0;
    sdk_handle handle = 0;
    if (PlxPciDeviceFind(&location, &index) != SDK_SUCCESS ||
        PlxPciDeviceOpen(&location, &handle) != SDK_SUCCESS) {
        return 0;
    }
    return handle;
}

#endif
