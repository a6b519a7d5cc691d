/* SPDX-License-Identifier: MIT */
// The fixture of the simulator's own tests: a bus of the test's own (the default one unless the
// test loads another), attached to the six SDK operations and on the virtual clock, and the SDK
// calls a test makes to it, spelled out once.
#ifndef ZELK_TESTS_SIMULATOR_FIXTURE_H
#define ZELK_TESTS_SIMULATOR_FIXTURE_H

#include "sdk/bridge_sdk.h"
#include "sdk_locations.h"
#include "testbed/bus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

class simulator_test : public ::testing::Test {
protected:
    void SetUp() override { bus.use_virtual_clock(1000); }

    // What the bus said when it refused to load `description`; "" when it took it.
    std::string load_refusal(const std::string &description) {
        try {
            bus.load(description);
        } catch (const zelk_sim::bus_error &error) {
            return error.what();
        }
        return "";
    }

    // What the bus said when it refused `statements`; "" when it applied them.
    std::string apply_refusal(const std::string &statements) {
        try {
            bus.apply(statements);
        } catch (const zelk_sim::bus_error &error) {
            return error.what();
        }
        return "";
    }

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

    sdk_handle open_board(int32_t board) const { return open_device(bus.board_index(board)); }

    uint32_t port(int32_t board, int32_t channel, uint32_t offset) const {
        return static_cast<uint32_t>(bus.board_io_base(board)) +
               4U * static_cast<uint32_t>(channel) + offset;
    }

    // The byte read, or -1 when the read failed.
    int32_t read_register(sdk_handle handle, int32_t board, int32_t channel,
                          uint32_t offset) const {
        uint32_t value = 0;
        if (PlxIoPortRead(handle, port(board, channel, offset), SDK_ACCESS_8BIT, &value) !=
            SDK_SUCCESS) {
            return -1;
        }
        return static_cast<int32_t>(value);
    }

    sdk_status write_control(sdk_handle handle, int32_t board, int32_t channel,
                             uint32_t control) const {
        return PlxIoPortWrite(handle, port(board, channel, 3), SDK_ACCESS_8BIT, &control);
    }

    // One reading of the three count bytes, least significant first.
    int32_t read_count(sdk_handle handle, int32_t board, int32_t channel) const {
        int32_t count = 0;
        for (uint32_t offset = 0; offset < 3; ++offset) {
            count |= read_register(handle, board, channel, offset) << (8U * offset);
        }
        return count;
    }

    bool ready(sdk_handle handle, int32_t board, int32_t channel) const {
        return (read_register(handle, board, channel, 3) & 0x80) != 0;
    }

    zelk_sim::bus bus;
    const zelk_sim::attachment attached{bus};
};

#endif
