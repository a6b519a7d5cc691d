// SPDX-License-Identifier: MIT
// The test bed's PlxApi, as the tests that load the simulator as a library use it: the user's
// control functions over a bus of the test bed's dialect, and its virtual clock.
#include "served_bus_fixture.h"
#include "testbed/testbed_control.h"

#include <cstdint>

namespace {

using testbed_functions = served_bus_test;

TEST_F(testbed_functions, a_text_of_the_test_beds_dialect_builds_the_bus) {
    EXPECT_EQ(refusal(zelk_sim_load_config, "board 0xE000\nfault count-search lies 3\n"
                                            "handles from 100\nquirk high-bits-on-read\n"),
              "");
    EXPECT_EQ(device_count(), 3U) << "the counting search lies";
    EXPECT_EQ(open_board(0), 100U);
    EXPECT_EQ(refusal(zelk_sim_apply, "fault call open 1"), "");
    device_location location = any_device_location();
    uint32_t first = 0;
    ASSERT_EQ(PlxPciDeviceFind(&location, &first), SDK_SUCCESS);
    sdk_handle refused = 0;
    EXPECT_EQ(PlxPciDeviceOpen(&location, &refused), ZELK_SIM_STATUS_INJECTED_FAULT);
    EXPECT_EQ(refusal(zelk_sim_apply, "pci 0x10B5 0x9050"),
              "a running bus takes no statement of a device (boards, board, bridge, device, pci)");
}

// What zelk_sim_gate_us tells is when the board's ready bit sets: for every control byte.
TEST_F(testbed_functions, the_gate_of_every_control_byte_is_when_its_channel_gets_ready) {
    zelk_sim_use_virtual_clock(0);
    const sdk_handle handle = open_board(0);
    for (uint32_t control = 0; control < 0x100; ++control) {
        const uint32_t gate_us = zelk_sim_gate_us(control);
        ASSERT_GT(gate_us, 0U) << control;
        ASSERT_EQ(write_control(handle, 0xE000, 0, control), SDK_SUCCESS);
        ASSERT_EQ(zelk_sim_advance_us(gate_us - 1), 1);
        EXPECT_FALSE(ready(handle, 0xE000, 0)) << std::hex << control;
        ASSERT_EQ(zelk_sim_advance_us(1), 1);
        EXPECT_TRUE(ready(handle, 0xE000, 0)) << std::hex << control;
    }
}

TEST_F(testbed_functions, the_virtual_clock_moves_only_when_advanced) {
    EXPECT_EQ(zelk_sim_advance_us(1000), 0) << "the real clock is not advanced";
    zelk_sim_use_virtual_clock(0xFFFFFFFFU);
    EXPECT_EQ(zelk_sim_ticks(), 0xFFFFFFFFU);
    EXPECT_EQ(zelk_sim_advance_us(999), 1);
    EXPECT_EQ(zelk_sim_ticks(), 0xFFFFFFFFU);
    EXPECT_EQ(zelk_sim_advance_us(1), 1);
    EXPECT_EQ(zelk_sim_ticks(), 0U) << "the tick count wraps";
    EXPECT_EQ(zelk_sim_advance_us(uint64_t{5} * 1000 * 1000), 1);
    EXPECT_EQ(zelk_sim_ticks(), 5000U);
    zelk_sim_use_real_clock();
    EXPECT_EQ(zelk_sim_advance_us(1000), 0);
    zelk_sim_use_virtual_clock(7);
    zelk_sim_reset();
    EXPECT_EQ(zelk_sim_advance_us(1000), 0) << "a reset goes back to the real clock";
}

} // namespace
