// SPDX-License-Identifier: MIT
#include "registry/board_discovery.h"

#include "registry/bridge_search.h"

namespace {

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
        !names_counter_board(subsystem)) {
        return false;
    }
    return read_config_register(location, BAR2_REGISTER, bar2) && is_io_window(*bar2);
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
