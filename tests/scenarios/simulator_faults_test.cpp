// Each injected fault: what the SDK operation answers while it holds, and that removing it
// restores the bus.
#include "simulator_fixture.h"

namespace {

using injected_fault = simulator_test;

TEST_F(injected_fault, failing_counting_search_leaves_the_request) {
    ASSERT_EQ(zelk_sim_fail_count_search(1), 1);
    device_location location = any_device_location();
    uint32_t request = SDK_COUNT_REQUEST;
    EXPECT_EQ(PlxPciDeviceFind(&location, &request), ZELK_SIM_STATUS_INJECTED_FAULT);
    EXPECT_EQ(request, SDK_COUNT_REQUEST);
    uint32_t index = 0;
    EXPECT_EQ(PlxPciDeviceFind(&location, &index), SDK_SUCCESS) << "per-index searches still work";

    ASSERT_EQ(zelk_sim_fail_count_search(0), 1);
    location = any_device_location();
    EXPECT_EQ(PlxPciDeviceFind(&location, &request), SDK_SUCCESS);
    EXPECT_EQ(request, 4U);
}

TEST_F(injected_fault, failing_index_search_fails_that_index_only) {
    ASSERT_EQ(zelk_sim_fail_index_search(1, 1), 1);
    for (uint32_t index = 0; index < 4; ++index) {
        device_location location = any_device_location();
        uint32_t request = index;
        const sdk_status status = PlxPciDeviceFind(&location, &request);
        EXPECT_EQ(status, index == 1 ? ZELK_SIM_STATUS_INJECTED_FAULT : SDK_SUCCESS) << index;
        EXPECT_EQ(location.bus_number == SDK_ANY, index == 1) << index;
    }
    ASSERT_EQ(zelk_sim_fail_index_search(ZELK_SIM_EVERY, 1), 1);
    device_location location = any_device_location();
    uint32_t request = 3;
    EXPECT_EQ(PlxPciDeviceFind(&location, &request), ZELK_SIM_STATUS_INJECTED_FAULT);
    EXPECT_EQ(zelk_sim_fail_index_search(4, 1), 0);
    EXPECT_EQ(zelk_sim_fail_index_search(-2, 1), 0);
}

TEST_F(injected_fault, failing_config_read_answers_the_true_value_with_a_failing_status) {
    const int32_t board = zelk_sim_board_index(0);
    const uint32_t subsystem = config_register(board, 0x2C);
    ASSERT_EQ(zelk_sim_fail_config_read(board, 0x2C, 1), 1);
    const device_location location = device_at(board);
    sdk_status status = SDK_SUCCESS;
    EXPECT_EQ(PlxPciConfigRegisterRead(location.bus_number, location.slot_number, 0x2C, &status),
              subsystem);
    EXPECT_EQ(status, ZELK_SIM_STATUS_INJECTED_FAULT);
    EXPECT_EQ(config_register(board, 0x18), 0xE001U) << "other registers still read";
    EXPECT_EQ(config_register(zelk_sim_board_index(1), 0x2C), subsystem) << "other devices too";

    ASSERT_EQ(zelk_sim_fail_config_read(ZELK_SIM_EVERY, ZELK_SIM_EVERY, 1), 1);
    (void)PlxPciConfigRegisterRead(location.bus_number, location.slot_number, 0x00, &status);
    EXPECT_EQ(status, ZELK_SIM_STATUS_INJECTED_FAULT);
    zelk_sim_clear_faults();
    EXPECT_EQ(config_register(board, 0x2C), subsystem);
    EXPECT_EQ(zelk_sim_fail_config_read(0, 0x100, 1), 0);
}

TEST_F(injected_fault, failing_open_leaves_the_handle_slot) {
    ASSERT_EQ(zelk_sim_fail_open(zelk_sim_board_index(1), 1), 1);
    device_location location = device_at(zelk_sim_board_index(1));
    sdk_handle handle = 99;
    EXPECT_EQ(PlxPciDeviceOpen(&location, &handle), ZELK_SIM_STATUS_INJECTED_FAULT);
    EXPECT_EQ(handle, 99U);
    EXPECT_EQ(zelk_sim_open_handles(), 0);
    EXPECT_NE(open_board(0), 0U);
    ASSERT_EQ(zelk_sim_fail_open(zelk_sim_board_index(1), 0), 1);
    EXPECT_NE(open_board(1), 0U);
    EXPECT_EQ(zelk_sim_open_handles(), 2);
}

TEST_F(injected_fault, failing_port_reads_fail_at_the_offsets_named) {
    const sdk_handle handle = open_board(0);
    ASSERT_EQ(zelk_sim_fail_port_read(0, 1, 2, 1), 1);
    for (int32_t channel = 0; channel < 4; ++channel) {
        for (uint32_t offset = 0; offset < 4; ++offset) {
            uint32_t value = 0xAB;
            const sdk_status status =
                PlxIoPortRead(handle, port(0, channel, offset), SDK_ACCESS_8BIT, &value);
            const bool failing = channel == 1 && offset == 2;
            EXPECT_EQ(status, failing ? ZELK_SIM_STATUS_INJECTED_FAULT : SDK_SUCCESS)
                << channel << "/" << offset;
            EXPECT_EQ(value == 0xAB, failing) << channel << "/" << offset;
        }
    }
    ASSERT_EQ(zelk_sim_fail_port_read(0, ZELK_SIM_EVERY, ZELK_SIM_EVERY, 1), 1);
    EXPECT_EQ(read_register(handle, 0, 3, 0), -1);
    ASSERT_EQ(zelk_sim_fail_port_read(0, ZELK_SIM_EVERY, ZELK_SIM_EVERY, 0), 1);
    EXPECT_EQ(read_register(handle, 0, 1, 2), 0);
    EXPECT_EQ(zelk_sim_stray_accesses(ZELK_SIM_STRAY_ANY), 0U) << "a failed read is no stray";
    EXPECT_EQ(zelk_sim_fail_port_read(0, 0, 4, 1), 0);
    EXPECT_EQ(zelk_sim_fail_port_read(2, 0, 0, 1), 0);
}

TEST_F(injected_fault, failing_port_write_does_not_restart_the_channel) {
    const sdk_handle handle = open_board(1);
    ASSERT_EQ(write_control(handle, 1, 0, 0x02), SDK_SUCCESS);
    ASSERT_EQ(zelk_sim_advance_ms(2), 1);
    ASSERT_EQ(zelk_sim_fail_port_write(1, 0, 1), 1);
    EXPECT_EQ(write_control(handle, 1, 0, 0x05), ZELK_SIM_STATUS_INJECTED_FAULT);
    EXPECT_TRUE(ready(handle, 1, 0));
    EXPECT_EQ(zelk_sim_last_control(1, 0), 0x02);
    EXPECT_EQ(zelk_sim_channel_starts(1, 0), 1U);
    EXPECT_EQ(write_control(handle, 1, 1, 0x05), SDK_SUCCESS) << "other channels still start";
}

TEST_F(injected_fault, stuck_ready_bit_ignores_the_gate_while_counting_goes_on) {
    const sdk_handle handle = open_board(0);
    ASSERT_EQ(zelk_sim_stick_ready(0, 0, ZELK_SIM_READY_STUCK_SET), 1);
    EXPECT_TRUE(ready(handle, 0, 0)) << "set before any start";
    ASSERT_EQ(write_control(handle, 0, 0, 0x0A), SDK_SUCCESS);
    ASSERT_EQ(zelk_sim_advance_ms(5), 1);
    EXPECT_TRUE(ready(handle, 0, 0));
    EXPECT_EQ(read_count(handle, 0, 0), static_cast<int32_t>(zelk_sim_rate(0, 0) / 200));

    ASSERT_EQ(zelk_sim_stick_ready(0, 0, ZELK_SIM_READY_STUCK_CLEAR), 1);
    ASSERT_EQ(zelk_sim_advance_ms(100), 1);
    EXPECT_FALSE(ready(handle, 0, 0));
    EXPECT_EQ(read_count(handle, 0, 0), static_cast<int32_t>(zelk_sim_rate(0, 0) / 100));

    ASSERT_EQ(zelk_sim_stick_ready(0, 0, ZELK_SIM_READY_NORMAL), 1);
    EXPECT_TRUE(ready(handle, 0, 0));
    EXPECT_EQ(zelk_sim_stick_ready(0, 0, 2), 0);
}

TEST_F(injected_fault, restless_count_never_gives_two_equal_readings) {
    const sdk_handle handle = open_board(0);
    ASSERT_EQ(write_control(handle, 0, 2, 0x01), SDK_SUCCESS);
    ASSERT_EQ(zelk_sim_advance_ms(5), 1);
    ASSERT_EQ(zelk_sim_make_count_restless(0, 2, 1), 1);
    int32_t previous = read_count(handle, 0, 2);
    for (int reading = 0; reading < 40; ++reading) {
        const int32_t next = read_count(handle, 0, 2);
        EXPECT_NE(next, previous);
        previous = next;
    }
    EXPECT_TRUE(ready(handle, 0, 2));
    zelk_sim_clear_faults();
    EXPECT_EQ(read_count(handle, 0, 2), read_count(handle, 0, 2));
}

} // namespace

namespace {

// "fault call OPERATION N" fails exactly the N-th call of that operation after the build, once.
TEST_F(injected_fault, the_nth_call_of_an_operation_fails_once) {
    ASSERT_EQ(zelk_sim_load_config("board 0xE000\nfault call port-read 2\nfault call close 1\n",
                                   nullptr, 0),
              1);
    const sdk_handle handle = open_board(0);
    sdk_status statuses[3] = {};
    for (sdk_status &status : statuses) {
        uint32_t value = 0x55;
        status = PlxIoPortRead(handle, 0xE003, SDK_ACCESS_8BIT, &value);
    }
    EXPECT_EQ(statuses[0], SDK_SUCCESS);
    EXPECT_EQ(statuses[1], ZELK_SIM_STATUS_INJECTED_FAULT);
    EXPECT_EQ(statuses[2], SDK_SUCCESS);

    EXPECT_EQ(PlxPciDeviceClose(handle), ZELK_SIM_STATUS_INJECTED_FAULT);
    EXPECT_EQ(zelk_sim_open_handles(), 1) << "a failed close leaves the handle open";
    EXPECT_EQ(PlxPciDeviceClose(handle), SDK_SUCCESS);
}

} // namespace
