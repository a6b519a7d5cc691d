/* SPDX-License-Identifier: MIT */
// Device locations that tests of SDK providers pass to the bridge SDK operations.
#ifndef ZELK_TESTS_SDK_LOCATIONS_H
#define ZELK_TESTS_SDK_LOCATIONS_H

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

#endif
