/* SPDX-License-Identifier: MIT */
// Device locations that tests of SDK providers pass to the bridge SDK operations.
#ifndef ZELK_TESTS_SDK_LOCATIONS_H
#define ZELK_TESTS_SDK_LOCATIONS_H

#include "hardware/counter_board.h"
#include "sdk/bridge_sdk.h"

// A location that matches every device: each field SDK_ANY, the serial-number text empty.
inline device_location any_device_location() {
    device_location location{};
    location.device_id = SDK_ANY;
    location.vendor_id = SDK_ANY;
    location.bus_number = SDK_ANY;
    location.slot_number = SDK_ANY;
    return location;
}

// A location that matches every PCI 9050 bridge, as discovery searches for them.
inline device_location bridge_location() {
    device_location location = any_device_location();
    location.vendor_id = BRIDGE_VENDOR_ID;
    location.device_id = BRIDGE_DEVICE_ID;
    return location;
}

#endif
