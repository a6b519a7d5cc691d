/* SPDX-License-Identifier: MIT */
// The fixture of the simulator's own tests: the default bus on the virtual clock, and the SDK
// calls a test makes to it, spelled out once.
#ifndef ZELK_TESTS_SIMULATOR_FIXTURE_H
#define ZELK_TESTS_SIMULATOR_FIXTURE_H

#include "sdk/bridge_sdk.h"
#include "sdk/sim/sim_control.h"
#include "sdk_locations.h"

#include <gtest/gtest.h>

#include <cstdint>

class simulator_test : public ::testing::Test {
protected:
    void SetUp() override {
        zelk_sim_reset();
        zelk_sim_use_virtual_clock(1000);
    }
    void TearDown() override { zelk_sim_reset(); }

    // The location of the device at SDK index `index`, as a per-index search fills it in.
    static device_location device_at(int32_t index) {
        device_location location = any_device_location();
        auto request = static_cast<uint32_t>(index);
        EXPECT_EQ(PlxPciDeviceFind(&location, &request), SDK_SUCCESS) << "index " << index;
        return location;
    }

    static uint32_t config_register(int32_t index, uint32_t offset) {
        const device_location location = device_at(index);
        sdk_status status = 0;
        const uint32_t value =
            PlxPciConfigRegisterRead(location.bus_number, location.slot_number, offset, &status);
        EXPECT_EQ(status, SDK_SUCCESS) << "index " << index << " register " << offset;
        return value;
    }

    static sdk_handle open_device(int32_t index) {
        device_location location = device_at(index);
        sdk_handle handle = 0;
        EXPECT_EQ(PlxPciDeviceOpen(&location, &handle), SDK_SUCCESS) << "index " << index;
        return handle;
    }

    static sdk_handle open_board(int32_t board) { return open_device(zelk_sim_board_index(board)); }

    static uint32_t port(int32_t board, int32_t channel, uint32_t offset) {
        return static_cast<uint32_t>(zelk_sim_board_io_base(board)) +
               4U * static_cast<uint32_t>(channel) + offset;
    }

    // The byte read, or -1 when the read failed.
    static int32_t read_register(sdk_handle handle, int32_t board, int32_t channel,
                                 uint32_t offset) {
        uint32_t value = 0;
        if (PlxIoPortRead(handle, port(board, channel, offset), SDK_ACCESS_8BIT, &value) !=
            SDK_SUCCESS) {
            return -1;
        }
        return static_cast<int32_t>(value);
    }

    static sdk_status write_control(sdk_handle handle, int32_t board, int32_t channel,
                                    uint32_t control) {
        return PlxIoPortWrite(handle, port(board, channel, 3), SDK_ACCESS_8BIT, &control);
    }

    // One reading of the three count bytes, least significant first.
    static int32_t read_count(sdk_handle handle, int32_t board, int32_t channel) {
        int32_t count = 0;
        for (uint32_t offset = 0; offset < 3; ++offset) {
            count |= read_register(handle, board, channel, offset) << (8U * offset);
        }
        return count;
    }

    static bool ready(sdk_handle handle, int32_t board, int32_t channel) {
        return (read_register(handle, board, channel, 3) & 0x80) != 0;
    }
};

#endif
