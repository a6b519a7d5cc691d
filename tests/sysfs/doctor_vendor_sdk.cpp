// SPDX-License-Identifier: MIT
// A vendor SDK of the test's own that lacks one operation, PlxIoPortWrite, as an SDK built for
// another product might: one counter board at bus 3, slot 4, its window at 0xD000. Built as
// libPlxApi.so.1 in a folder of its own, which the test puts first on LD_LIBRARY_PATH, so that
// libzelk.so.1 loads it in place of the build tree's provider, and is refused at load.
#include "sdk/bridge_sdk.h"

namespace {

constexpr uint32_t BOARD_BUS = 3;
constexpr uint32_t BOARD_SLOT = 4;
constexpr sdk_status NO_SUCH_DEVICE = 0x201;

} // namespace

extern "C" {

sdk_status BRIDGE_SDK_CALL PlxPciDeviceFind(device_location *location, uint32_t *request) {
    if (*request == SDK_COUNT_REQUEST) {
        *request = 1;
        return SDK_SUCCESS;
    }
    if (*request != 0) {
        return NO_SUCH_DEVICE;
    }
    location->bus_number = BOARD_BUS;
    location->slot_number = BOARD_SLOT;
    return SDK_SUCCESS;
}

uint32_t BRIDGE_SDK_CALL PlxPciConfigRegisterRead(uint32_t bus_number, uint32_t slot_number,
                                                  uint32_t offset, sdk_status *status) {
    const bool board = bus_number == BOARD_BUS && slot_number == BOARD_SLOT;
    *status = board ? SDK_SUCCESS : NO_SUCH_DEVICE;
    return offset == 0x2C ? 0x249610B5U : 0xD001U;
}

sdk_status BRIDGE_SDK_CALL PlxPciDeviceOpen(device_location *, sdk_handle *handle) {
    *handle = 1;
    return SDK_SUCCESS;
}

sdk_status BRIDGE_SDK_CALL PlxPciDeviceClose(sdk_handle) {
    return SDK_SUCCESS;
}

sdk_status BRIDGE_SDK_CALL PlxIoPortRead(sdk_handle, uint32_t, uint32_t, uint32_t *value) {
    *value = 0;
    return SDK_SUCCESS;
}

} // extern "C"
