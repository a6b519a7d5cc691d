// SPDX-License-Identifier: MIT
#include "null_sdk.h"

#include "sdk/bridge_sdk.h"

namespace {

// Answers the six SDK operations from a few file-wide values that the setters change, and counts
// each call. A board's slot number is its index, and its I/O base and handle are computed from it.
// Port reads ignore the handle and look only at the port's low two bits, so all channels of all
// boards share one status byte and one count byte.
constexpr uint32_t BOARD_SUBSYSTEM_REGISTER = 0x249610B5; // counter board, PLX as vendor
constexpr uint32_t FIRST_IO_BASE = 0xE000;
constexpr uint32_t IO_WINDOW_STRIDE = 0x20;
constexpr uint32_t IO_SPACE_BIT = 0x1;
constexpr uint32_t STATUS_OFFSET = 3;
constexpr uint32_t STILL_COUNT_BYTE = 0x5A;

uint32_t boards = null_sdk::DEFAULT_BOARDS;
uint32_t status_byte = null_sdk::NOT_READY;
uint32_t count_byte = STILL_COUNT_BYTE;
bool count_moving = false;
uint64_t call_count = 0;

} // namespace

namespace null_sdk {

void reset() {
    boards = DEFAULT_BOARDS;
    status_byte = NOT_READY;
    count_byte = STILL_COUNT_BYTE;
    count_moving = false;
    call_count = 0;
}

void set_board_count(uint32_t count) {
    boards = count;
}

uint32_t board_count() {
    return boards;
}

void set_status_byte(uint8_t status) {
    status_byte = status;
}

void set_count_moving(bool moving) {
    count_moving = moving;
}

uint64_t calls() {
    return call_count;
}

} // namespace null_sdk

extern "C" {

sdk_status PlxPciDeviceFind(device_location *location, uint32_t *request) {
    ++call_count;
    if (*request == SDK_COUNT_REQUEST) {
        *request = boards;
    } else {
        location->bus_number = 1;
        location->slot_number = *request;
    }
    return SDK_SUCCESS;
}

uint32_t PlxPciConfigRegisterRead(uint32_t /*bus_number*/, uint32_t slot_number, uint32_t offset,
                                  sdk_status *status) {
    ++call_count;
    *status = SDK_SUCCESS;
    // Any offset but 0x2C answers the I/O window: slot 2 gives 0xE041.
    if (offset == 0x2C) {
        return BOARD_SUBSYSTEM_REGISTER;
    }
    return (FIRST_IO_BASE + IO_WINDOW_STRIDE * slot_number) | IO_SPACE_BIT;
}

sdk_status PlxPciDeviceOpen(device_location *location, sdk_handle *handle) {
    // The handle is the slot plus one, so the first board does not get handle 0.
    ++call_count;
    *handle = location->slot_number + 1;
    return SDK_SUCCESS;
}

sdk_status PlxPciDeviceClose(sdk_handle /*handle*/) {
    ++call_count;
    return SDK_SUCCESS;
}

sdk_status PlxIoPortRead(sdk_handle /*handle*/, uint32_t port, uint32_t /*access_size*/,
                         uint32_t *value) {
    ++call_count;
    // A channel has four ports, the last for status: 0xE007 has both low bits set, 0xE006 reads a
    // count byte.
    if ((port & STATUS_OFFSET) == STATUS_OFFSET) {
        *value = status_byte;
        return SDK_SUCCESS;
    }
    if (count_moving) {
        // The mask below makes the byte after 0xFF read as 0x00.
        ++count_byte;
    }
    *value = count_byte & 0xFFU;
    return SDK_SUCCESS;
}

sdk_status PlxIoPortWrite(sdk_handle /*handle*/, uint32_t /*port*/, uint32_t /*access_size*/,
                          uint32_t * /*value*/) {
    ++call_count;
    return SDK_SUCCESS;
}

} // extern "C"
