/* SPDX-License-Identifier: MIT */
// The record a search for the PCI 9050 bridges hands the SDK, as discovery and every walk of the
// same bridges hand it: a location record at the start of a zero-filled area with room for a
// larger record than ours, naming the bridge and any bus and slot.
#ifndef ZELK_REGISTRY_BRIDGE_SEARCH_H
#define ZELK_REGISTRY_BRIDGE_SEARCH_H

#include "hardware/counter_board.h"
#include "sdk/bridge_sdk.h"

struct location_area {
    device_location location;
    unsigned char room[SDK_LOCATION_AREA_SIZE - sizeof(device_location)];
};
static_assert(sizeof(location_area) >= SDK_LOCATION_AREA_SIZE, "the SDK gets its spare room");

// Every search names the PCI 9050 bridge, so the per-index search's index n is the n-th bridge
// of the count: another device of the bridge maker listed first (the PCIe-to-PCI bridge of an
// adapter card) cannot push a board out of the walk.
inline location_area any_bridge_area() {
    location_area area{};
    area.location.device_id = BRIDGE_DEVICE_ID;
    area.location.vendor_id = BRIDGE_VENDOR_ID;
    area.location.bus_number = SDK_ANY;
    area.location.slot_number = SDK_ANY;
    return area;
}

#endif
