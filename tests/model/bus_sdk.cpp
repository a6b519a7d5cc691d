// SPDX-License-Identifier: MIT
#include "bus_sdk.h"

#include "sdk/bridge_sdk.h"

namespace {

// Gives the SDK's C functions and the tick read one shared target, the bus that current points to.
// Nothing here owns that bus, so it must stay alive for as long as it is installed. Arguments and
// results pass through unchanged, and the bus keeps all other state.
model::bus *current = nullptr;

constexpr sdk_status NO_BUS = 0x201;

} // namespace

void model::install_bus(bus *installed) {
    current = installed;
}

uint32_t model::installed_bus_ticks() {
    return current == nullptr ? 0 : current->tick();
}

extern "C" {

sdk_status PlxPciDeviceFind(device_location *location, uint32_t *request) {
    return current == nullptr ? NO_BUS : current->find(location, request);
}

uint32_t PlxPciConfigRegisterRead(uint32_t bus_number, uint32_t slot_number, uint32_t offset,
                                  sdk_status *status) {
    // The return value is the register's contents, so a missing bus can be told from a register
    // holding 0 only through the status.
    if (current == nullptr) {
        *status = NO_BUS;
        return 0;
    }
    return current->config_read(bus_number, slot_number, offset, status);
}

sdk_status PlxPciDeviceOpen(device_location *location, sdk_handle *handle) {
    return current == nullptr ? NO_BUS : current->open(location, handle);
}

sdk_status PlxPciDeviceClose(sdk_handle handle) {
    return current == nullptr ? NO_BUS : current->close(handle);
}

sdk_status PlxIoPortRead(sdk_handle handle, uint32_t port, uint32_t access_size, uint32_t *value) {
    return current == nullptr ? NO_BUS : current->port_read(handle, port, access_size, value);
}

sdk_status PlxIoPortWrite(sdk_handle handle, uint32_t port, uint32_t access_size, uint32_t *value) {
    return current == nullptr ? NO_BUS : current->port_write(handle, port, access_size, value);
}

} // extern "C"
