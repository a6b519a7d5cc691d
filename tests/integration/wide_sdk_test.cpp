// SPDX-License-Identifier: MIT
// A vendor SDK whose location record is larger than ours and whose handle is pointer-wide (a
// Windows HANDLE on x64): it fills 256 bytes of every record it is handed and answers a handle
// with every byte set. Under AddressSanitizer any write past the library's room is fatal; the
// SDK checks that every later call names its handle whole.
#include "registry/loader_notification.h"
#include "sdk/bridge_sdk.h"
#include "zelk.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr size_t VENDOR_RECORD_SIZE = 256;
constexpr uint16_t IO_BASE = 0xE000;
const auto WIDE_HANDLE =
    static_cast<sdk_handle>(sizeof(sdk_handle) == 8 ? 0x1122334455667788ULL : 0x55667788ULL);

int handle_mismatches = 0;
int closes = 0;

// What the vendor's own fields after ours would hold: the whole record is written.
void fill_vendor_record(device_location *location) {
    std::memset(static_cast<void *>(location), 0xA5, VENDOR_RECORD_SIZE);
    location->device_id = 0x9050;
    location->vendor_id = 0x10B5;
    location->bus_number = 4;
    location->slot_number = 5;
    location->serial_number[0] = '\0';
}

void check(sdk_handle handle) {
    handle_mismatches += handle == WIDE_HANDLE ? 0 : 1;
}

} // namespace

extern "C" {

sdk_status BRIDGE_SDK_CALL PlxPciDeviceFind(device_location *location, uint32_t *request) {
    const bool counting = *request == SDK_COUNT_REQUEST;
    fill_vendor_record(location);
    if (counting) {
        *request = 1;
    } else if (*request != 0) {
        return 0x201;
    }
    return SDK_SUCCESS;
}

uint32_t BRIDGE_SDK_CALL PlxPciConfigRegisterRead(uint32_t, uint32_t, uint32_t offset,
                                                  sdk_status *status) {
    *status = SDK_SUCCESS;
    return offset == 0x2C ? 0x249610B5U : IO_BASE | 1U;
}

sdk_status BRIDGE_SDK_CALL PlxPciDeviceOpen(device_location *location, sdk_handle *handle) {
    fill_vendor_record(location);
    *handle = WIDE_HANDLE;
    return SDK_SUCCESS;
}

sdk_status BRIDGE_SDK_CALL PlxPciDeviceClose(sdk_handle handle) {
    check(handle);
    ++closes;
    return SDK_SUCCESS;
}

sdk_status BRIDGE_SDK_CALL PlxIoPortRead(sdk_handle handle, uint32_t, uint32_t, uint32_t *value) {
    check(handle);
    *value = 0x80;
    return SDK_SUCCESS;
}

sdk_status BRIDGE_SDK_CALL PlxIoPortWrite(sdk_handle handle, uint32_t, uint32_t, uint32_t *) {
    check(handle);
    return SDK_SUCCESS;
}

} // extern "C"

namespace {

TEST(wide_vendor_sdk, a_larger_record_and_a_pointer_wide_handle_stay_inside_the_librarys_room) {
    ASSERT_EQ(handle_loader_notification(LOADER_PROCESS_ATTACH), 1);
    ASSERT_EQ(zelk_available_boards(), 1);
    int32_t bus = 0;
    int32_t slot = 0;
    int32_t io_base = 0;
    ASSERT_EQ(zelk_board_location(0, &bus, &slot, &io_base), 1);
    EXPECT_EQ(bus, 4);
    EXPECT_EQ(slot, 5);
    EXPECT_EQ(io_base, IO_BASE);

    ASSERT_EQ(zelk_configure_channel(0, 2, 1, 5, 1.0F, 0.0F, 0.0F), 1);
    ASSERT_EQ(zelk_start(0, 2, -1), 1);
    EXPECT_EQ(zelk_isready(0, 2), 1);
    int32_t counts[4] = {-1, -1, -1, -1};
    EXPECT_EQ(zelk_auto_counts_board(0, counts), 1);
    ASSERT_EQ(handle_loader_notification(LOADER_PROCESS_DETACH), 1);

    EXPECT_EQ(closes, 2) << "the rediscovery's close and the unload's";
    EXPECT_EQ(handle_mismatches, 0);
}

} // namespace
