#include "registry/board_discovery.h"

namespace {

device_location any_device() {
    device_location location{};
    location.device_id = SDK_ANY;
    location.vendor_id = SDK_ANY;
    location.bus_number = SDK_ANY;
    location.slot_number = SDK_ANY;
    return location;
}

// Number of PCI 9050 bridges the SDK lists; 0 when the search fails.
uint32_t count_bridges() {
    device_location location = any_device();
    location.device_id = BRIDGE_DEVICE_ID;
    location.vendor_id = BRIDGE_VENDOR_ID;
    uint32_t request = SDK_COUNT_REQUEST;
    if (PlxPciDeviceFind(&location, &request) != SDK_SUCCESS) {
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
        (subsystem >> 16U) != BOARD_SUBSYSTEM_ID) {
        return false;
    }
    return read_config_register(location, BAR2_REGISTER, bar2) && (*bar2 & BAR_IO_SPACE_BIT) != 0;
}

} // namespace

uint32_t discover_boards(uint16_t *io_bases, sdk_handle *handles, uint32_t capacity) {
    uint32_t stored = 0;
    if (capacity == 0) {
        return 0;
    }
    const uint32_t bridges = count_bridges();
    auto index = static_cast<int32_t>(bridges - 1U);
    while (index >= 0) {
        device_location location = any_device();
        auto request = static_cast<uint32_t>(index);
        uint32_t bar2 = 0;
        if (PlxPciDeviceFind(&location, &request) == SDK_SUCCESS &&
            read_board_window(location, &bar2) && stored < capacity) {
            io_bases[stored] = static_cast<uint16_t>(bar2 & IO_BASE_MASK);
            if (PlxPciDeviceOpen(&location, &handles[stored]) == SDK_SUCCESS) {
                ++stored;
            }
        }
        // The walk goes on from the index the SDK hands back, but never upwards: an SDK that
        // raised it would otherwise keep the walk from ever reaching 0. A negative index ends
        // the walk (the most negative one must not wrap round to the top).
        const auto handed_back = static_cast<int32_t>(request);
        const int32_t next = handed_back < index ? handed_back : index;
        index = next > 0 ? next - 1 : -1;
    }
    return stored;
}
