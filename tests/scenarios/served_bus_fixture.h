/* SPDX-License-Identifier: MIT */
// The fixture of the tests of a PlxApi as a program loads it (libPlxApi's, or the test bed's):
// the one bus the library serves, reached through its control functions (sim_control.h) and
// the six SDK operations, the default bus again before and after each test.
#ifndef ZELK_TESTS_SERVED_BUS_FIXTURE_H
#define ZELK_TESTS_SERVED_BUS_FIXTURE_H

#include "sdk/bridge_sdk.h"
#include "sdk_locations.h"
#include "simulator/sim_control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

class served_bus_test : public ::testing::Test {
protected:
    void SetUp() override { zelk_sim_reset(); }
    void TearDown() override { zelk_sim_reset(); }

    // The devices on the bus, as a counting search of every device finds them (the control
    // functions count boards only).
    static uint32_t device_count() {
        device_location every = any_device_location();
        uint32_t request = SDK_COUNT_REQUEST;
        EXPECT_EQ(PlxPciDeviceFind(&every, &request), SDK_SUCCESS);
        return request;
    }

    // Board `board` of the default bus, found and opened.
    static sdk_handle open_board(int32_t board) {
        device_location location = any_device_location();
        // On the default bus, board k of n sits at SDK index n - 1 - k.
        auto request = static_cast<uint32_t>(zelk_sim_board_count() - 1 - board);
        EXPECT_EQ(PlxPciDeviceFind(&location, &request), SDK_SUCCESS);
        sdk_handle handle = 0;
        EXPECT_EQ(PlxPciDeviceOpen(&location, &handle), SDK_SUCCESS);
        return handle;
    }

    static sdk_status write_control(sdk_handle handle, uint32_t base, int32_t channel,
                                    uint32_t control) {
        return PlxIoPortWrite(handle, base + 4U * static_cast<uint32_t>(channel) + 3U,
                              SDK_ACCESS_8BIT, &control);
    }

    static bool ready(sdk_handle handle, uint32_t base, int32_t channel) {
        uint32_t status = 0;
        EXPECT_EQ(PlxIoPortRead(handle, base + 4U * static_cast<uint32_t>(channel) + 3U,
                                SDK_ACCESS_8BIT, &status),
                  SDK_SUCCESS);
        return (status & 0x80U) != 0;
    }

    // zelk_sim_load_config or zelk_sim_apply with a message slot: the message, "" when the
    // text was taken, and a check that the answer and the message agree.
    using text_function = int32_t (*)(const char *, char *, size_t);
    static std::string refusal(text_function function, const char *text) {
        char message[200] = "unchanged";
        const int32_t accepted = function(text, message, sizeof message);
        EXPECT_EQ(accepted == 1, std::string(message).empty()) << message;
        return message;
    }
};

#endif
