// SPDX-License-Identifier: MIT
#include "registry/board_discovery.h"

namespace {

// The location record the SDK is handed, at the start of a zero-filled area with room for a
// larger record than ours.
struct location_area {
    device_location location;
    unsigned char room[SDK_LOCATION_AREA_SIZE - sizeof(device_location)];
};
static_assert(sizeof(location_area) >= SDK_LOCATION_AREA_SIZE, "the SDK gets its spare room");

// Every search names the PCI 9050 bridge, so the per-index search's index n is the n-th bridge
// of the count: another device of the bridge maker listed first (the PCIe-to-PCI bridge of an
// adapter card) cannot push a board out of the walk.
location_area any_bridge_area() {
    location_area area{};
    area.location.device_id = BRIDGE_DEVICE_ID;
    area.location.vendor_id = BRIDGE_VENDOR_ID;
    area.location.bus_number = SDK_ANY;
    area.location.slot_number = SDK_ANY;
    return area;
}

// Number of PCI 9050 bridges the SDK lists; 0 when the search fails.
uint32_t count_bridges() {
    location_area area = any_bridge_area();
    uint32_t request = SDK_COUNT_REQUEST;
    if (PlxPciDeviceFind(&area.location, &request) != SDK_SUCCESS) {
        return 0;
    }
    return request;
}

bool read_config_register(const device_location &location, uint32_t offset, uint32_t *value) {
    sdk_status status = 0;
    *value = PlxPciConfigRegisterRead(location.bus_number, location.slot_number, offset, &status);
    return status == SDK_SUCCESS;
}

// Reads the device's I/O window from base address register 2 when the device is a counter
// board; false for any other device or a failed read.
bool read_board_window(const device_location &location, uint32_t *bar2) {
    uint32_t subsystem = 0;
    if (!read_config_register(location, SUBSYSTEM_REGISTER, &subsystem) ||
        (subsystem >> SUBSYSTEM_ID_SHIFT) != BOARD_SUBSYSTEM_ID) {
        return false;
    }
    return read_config_register(location, BAR2_REGISTER, bar2) && (*bar2 & BAR_IO_SPACE_BIT) != 0;
}

} // namespace

uint32_t discover_boards(uint16_t *io_bases, sdk_handle *handles, board_location *locations,
                         uint32_t capacity) {
    uint32_t stored = 0;
    if (capacity == 0) {
        return 0;
    }
    // A count past 2^31 reads as negative: no walk.
    auto index = static_cast<int32_t>(count_bridges() - 1U);
    while (index >= 0) {
        location_area area = any_bridge_area();
        auto request = static_cast<uint32_t>(index);
        uint32_t bar2 = 0;
        if (PlxPciDeviceFind(&area.location, &request) == SDK_SUCCESS &&
            read_board_window(area.location, &bar2) && stored < capacity) {
            io_bases[stored] = static_cast<uint16_t>(bar2 & IO_BASE_MASK);
            locations[stored] = {area.location.bus_number, area.location.slot_number};
            if (PlxPciDeviceOpen(&area.location, &handles[stored]) == SDK_SUCCESS) {
                ++stored;
            }
        }
        // The walk goes on below the index the SDK hands back, but never upwards: an SDK that
        // raised it would otherwise keep the walk from ever reaching 0. An index of 0 or below
        // ends the walk (the most negative one must not wrap round to the top).
        const auto handed_back = static_cast<int32_t>(request);
        if (handed_back < index) {
            index = handed_back;
        }
        if (index <= 0) {
            break;
        }
        --index;
    }
    return stored;
}
