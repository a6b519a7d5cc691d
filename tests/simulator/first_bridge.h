/* SPDX-License-Identifier: MIT */
// The first 9050 bridge of the attached bus, searched for and opened as a library would: what
// the simulator's statement tests call the SDK through.
#ifndef ZELK_TESTS_SIMULATOR_FIRST_BRIDGE_H
#define ZELK_TESTS_SIMULATOR_FIRST_BRIDGE_H

#include "hardware/counter_board.h"
#include "sdk/bridge_sdk.h"

inline device_location bridge_search() {
    device_location location{};
    location.device_id = BRIDGE_DEVICE_ID;
    location.vendor_id = BRIDGE_VENDOR_ID;
    location.bus_number = SDK_ANY;
    location.slot_number = SDK_ANY;
    return location;
}

// The handle of the first bridge; 0 when the search or the open fails.
inline sdk_handle open_first_bridge() {
    device_location location = bridge_search();
    uint32_t index = 0;
    sdk_handle handle = 0;
    if (PlxPciDeviceFind(&location, &index) != SDK_SUCCESS ||
        PlxPciDeviceOpen(&location, &handle) != SDK_SUCCESS) {
        return 0;
    }
    return handle;
}

#endif
