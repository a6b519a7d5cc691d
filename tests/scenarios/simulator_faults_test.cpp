// SPDX-License-Identifier: MIT
// Each injected fault: what the SDK operation answers while it holds, and that taking the faults
// away restores the bus. Faults are stated to the running bus as the configuration text states
// them.
#include "simulator_fixture.h"

#include <string>
#include <vector>

namespace {

using injected_fault = simulator_test;

// Drives a running bus into failure by stating faults through bus.apply, then calls the SDK
// operation each one names and checks both the status and what the caller's variables hold
// afterwards. Most faults hold until bus.clear_faults, while a "fault call" spends itself on one
// call. The tests therefore tend to show the failure, then a neighbouring index, register or
// channel that still works, then recovery. Unless a test loads its own text, the numbers expected
// rest on the default bus of four devices, two of them boards. The last tests cover refused
// statements and the counting of calls.
TEST_F(injected_fault, failing_counting_search_leaves_the_request) {
    bus.apply("fault count-search");
    device_location location = any_device_location();
    uint32_t request = SDK_COUNT_REQUEST;
    EXPECT_EQ(PlxPciDeviceFind(&location, &request), ZELK_SIM_STATUS_INJECTED_FAULT);
    // The same variable carries the question in and the answer out. Left untouched by the failure,
    // it can be passed again after the fault is cleared without being set anew.
    EXPECT_EQ(request, SDK_COUNT_REQUEST);
    uint32_t index = 0;
    EXPECT_EQ(PlxPciDeviceFind(&location, &index), SDK_SUCCESS) << "per-index searches still work";

    bus.clear_faults();
    // The successful index search above filled this in, so it is widened to any device again
    // before counting.
    location = any_device_location();
    EXPECT_EQ(PlxPciDeviceFind(&location, &request), SDK_SUCCESS);
    EXPECT_EQ(request, 4U);
}

TEST_F(injected_fault, failing_index_search_fails_that_index_only) {
    bus.apply("fault index-search 1");
    for (uint32_t index = 0; index < 4; ++index) {
        device_location location = any_device_location();
        // The search takes a pointer to its index, so it gets a copy and the loop counter stays
        // out of its reach.
        uint32_t request = index;
        const sdk_status status = PlxPciDeviceFind(&location, &request);
        EXPECT_EQ(status, index == 1 ? ZELK_SIM_STATUS_INJECTED_FAULT : SDK_SUCCESS) << index;
        // The location keeps its SDK_ANY wildcard exactly when the search failed, so a caller
        // never sees a half-filled location for index 1.
        EXPECT_EQ(location.bus_number == SDK_ANY, index == 1) << index;
    }
    bus.apply("fault index-search *");
    device_location location = any_device_location();
    // Index 3 was found in the loop above, so its failure now can only come from the "*" form.
    uint32_t request = 3;
    EXPECT_EQ(PlxPciDeviceFind(&location, &request), ZELK_SIM_STATUS_INJECTED_FAULT);
}

TEST_F(injected_fault, failing_config_read_answers_the_true_value_with_a_failing_status) {
    const int32_t board = bus.board_index(0);
    // Read before the fault is stated, because config_register itself expects a successful status.
    const uint32_t subsystem = config_register(board, 0x2C);
    bus.apply("fault config-read " + std::to_string(board) + " 0x2C");
    const device_location location = device_at(board);
    sdk_status status = SDK_SUCCESS;
    EXPECT_EQ(PlxPciConfigRegisterRead(location.bus_number, location.slot_number, 0x2C, &status),
              subsystem);
    EXPECT_EQ(status, ZELK_SIM_STATUS_INJECTED_FAULT);
    // In a PCI header 0x18 is a base address register whose lowest bit marks I/O space, so 0xE001
    // describes a window at port 0xE000.
    EXPECT_EQ(config_register(board, 0x18), 0xE001U) << "other registers still read";
    EXPECT_EQ(config_register(bus.board_index(1), 0x2C), subsystem) << "other devices too";

    bus.apply("fault config-read * *");
    (void)PlxPciConfigRegisterRead(location.bus_number, location.slot_number, 0x00, &status);
    EXPECT_EQ(status, ZELK_SIM_STATUS_INJECTED_FAULT);
    bus.clear_faults();
    EXPECT_EQ(config_register(board, 0x2C), subsystem);
}

TEST_F(injected_fault, failing_open_leaves_the_handle_slot) {
    // This fault takes a device index, not a board number, hence the translation through
    // board_index. The port faults further down take the board number itself.
    bus.apply("fault open " + std::to_string(bus.board_index(1)));
    device_location location = device_at(bus.board_index(1));
    // An arbitrary nonzero start value shows whether the failed open wrote to the slot; a zero
    // would look the same as a cleared handle.
    sdk_handle handle = 99;
    EXPECT_EQ(PlxPciDeviceOpen(&location, &handle), ZELK_SIM_STATUS_INJECTED_FAULT);
    EXPECT_EQ(handle, 99U);
    EXPECT_EQ(bus.open_handles(), 0);
    EXPECT_NE(open_board(0), 0U);
    bus.clear_faults();
    EXPECT_NE(open_board(1), 0U);
    // Neither handle is closed in this test, so the count goes from 0 after the failed open to 2
    // here.
    EXPECT_EQ(bus.open_handles(), 2);
}

TEST_F(injected_fault, failing_port_reads_fail_at_the_offsets_named) {
    const sdk_handle handle = open_board(0);
    // The operands are board, channel and offset. Channel 1 with offset 2 is port base + 4 * 1 +
    // 2, so of the 16 ports probed below only base + 6 fails.
    bus.apply("fault port-read 0 1 2");
    for (int32_t channel = 0; channel < 4; ++channel) {
        for (uint32_t offset = 0; offset < 4; ++offset) {
            // No channel has been started, so a successful read stores 0. A value still at 0xAB
            // therefore means the read stored nothing.
            uint32_t value = 0xAB;
            const sdk_status status =
                PlxIoPortRead(handle, port(0, channel, offset), SDK_ACCESS_8BIT, &value);
            const bool failing = channel == 1 && offset == 2;
            EXPECT_EQ(status, failing ? ZELK_SIM_STATUS_INJECTED_FAULT : SDK_SUCCESS)
                << channel << "/" << offset;
            EXPECT_EQ(value == 0xAB, failing) << channel << "/" << offset;
        }
    }
    bus.apply("fault port-read 0 * *");
    // read_register turns any failing status into -1. Channel 3 was readable in the loop above, so
    // the wildcard is what stops it here.
    EXPECT_EQ(read_register(handle, 0, 3, 0), -1);
    bus.clear_faults();
    EXPECT_EQ(read_register(handle, 0, 1, 2), 0);
    EXPECT_EQ(bus.stray_accesses(ZELK_SIM_STRAY_ANY), 0U) << "a failed read is no stray";
}

TEST_F(injected_fault, failing_port_write_does_not_restart_the_channel) {
    const sdk_handle handle = open_board(1);
    ASSERT_EQ(write_control(handle, 1, 0, 0x02), SDK_SUCCESS);
    // The 0x02 gate has closed after these 2 ms, so the ready bit is set before the failing write.
    // A restart would clear it, which makes the bit a witness below.
    bus.advance_ms(2);
    bus.apply("fault port-write 1 0");
    EXPECT_EQ(write_control(handle, 1, 0, 0x05), ZELK_SIM_STATUS_INJECTED_FAULT);
    EXPECT_TRUE(ready(handle, 1, 0));
    EXPECT_EQ(bus.last_control(1, 0), 0x02);
    EXPECT_EQ(bus.channel_starts(1, 0), 1U);
    EXPECT_EQ(write_control(handle, 1, 1, 0x05), SDK_SUCCESS) << "other channels still start";
}

TEST_F(injected_fault, stuck_ready_bit_ignores_the_gate_while_counting_goes_on) {
    const sdk_handle handle = open_board(0);
    bus.apply("fault ready-stuck 0 0 set");
    EXPECT_TRUE(ready(handle, 0, 0)) << "set before any start";
    ASSERT_EQ(write_control(handle, 0, 0, 0x0A), SDK_SUCCESS);
    bus.advance_ms(5);
    EXPECT_TRUE(ready(handle, 0, 0));
    // Five milliseconds into a 10 ms gate the count is rate * 5 / 1000, or rate / 200: the stuck
    // bit claims completion while only half the pulses are in.
    EXPECT_EQ(read_count(handle, 0, 0), static_cast<int32_t>(bus.rate(0, 0) / 200));

    bus.apply("fault ready-stuck 0 0 clear");
    bus.advance_ms(100);
    EXPECT_FALSE(ready(handle, 0, 0));
    // By now 105 ms have passed since the start, but counting stopped with the gate at 10 ms,
    // which gives rate / 100. Only the bit is falsified, not the count.
    EXPECT_EQ(read_count(handle, 0, 0), static_cast<int32_t>(bus.rate(0, 0) / 100));

    bus.clear_faults();
    EXPECT_TRUE(ready(handle, 0, 0)) << "the bit follows the gate again";
}

TEST_F(injected_fault, restless_count_never_gives_two_equal_readings) {
    const sdk_handle handle = open_board(0);
    // A 1 ms gate followed by 5 ms of waiting leaves a frozen count, so the changes seen below
    // come from the fault and not from pulses still arriving.
    ASSERT_EQ(write_control(handle, 0, 2, 0x01), SDK_SUCCESS);
    bus.advance_ms(5);
    bus.apply("fault restless 0 2");
    int32_t previous = read_count(handle, 0, 2);
    for (int reading = 0; reading < 40; ++reading) {
        const int32_t next = read_count(handle, 0, 2);
        EXPECT_NE(next, previous);
        previous = next;
    }
    EXPECT_TRUE(ready(handle, 0, 2));
    bus.clear_faults();
    EXPECT_EQ(read_count(handle, 0, 2), read_count(handle, 0, 2));
}

// A fault that names what the running bus lacks is refused with its line; the statements
// before it hold.
TEST_F(injected_fault, a_fault_the_bus_cannot_take_is_refused_with_its_line) {
    // Pairs a configuration text with the complete message expected, so a change of wording in the
    // bus breaks the matching case.
    struct refused_case {
        const char *statements;
        const char *message;
    };
    const refused_case cases[] = {
        {"fault index-search 4", "line 1: device index 4 does not exist (the bus has 4 devices)"},
        {"fault index-search -2", "line 1: index \"-2\" is not a number"},
        {"fault open 64", "line 1: index 64 is above 63"},
        {"fault config-read 0 0x100", "line 1: register 0x100 is above 0xFF"},
        {"fault port-read 0 0 4", "line 1: offset 4 is above 3"},
        {"fault port-read 2 0 0", "line 1: board 2 does not exist (the bus has 2 boards)"},
        {"fault port-write 0 4", "line 1: channel 4 is above 3"},
        {"fault ready-stuck 0 0 normal", "line 1: a stuck ready bit is \"set\" or \"clear\", not "
                                         "\"normal\""},
        {"fault restless 0", "line 1: expected \"fault restless BOARD CHANNEL\""},
        {"rate 5 0 ramp 0 10 5", "line 1: board 5 does not exist (the bus has 2 boards)"},
        {"fault open 1\n\nfault open 9", "line 3: device index 9 does not exist (the bus has 4 "
                                         "devices)"},
    };
    for (const refused_case &refused : cases) {
        SCOPED_TRACE(refused.statements);
        EXPECT_EQ(apply_refusal(refused.statements), refused.message);
        EXPECT_EQ(bus.device_count(), 4) << "a refused statement leaves the bus standing";
        // The last case gets "fault open 1" applied before its refusal, so faults are cleared to
        // keep one case from leaking into what follows.
        bus.clear_faults();
    }
    // Statements are applied in order up to the first that does not fit.
    ASSERT_NE(apply_refusal("fault open 1\nfault open 9"), "");
    // Searching for device 1 still works, since the surviving fault concerns opening only.
    device_location location = device_at(1);
    sdk_handle handle = 0;
    EXPECT_EQ(PlxPciDeviceOpen(&location, &handle), ZELK_SIM_STATUS_INJECTED_FAULT);
}

TEST_F(injected_fault, a_running_bus_takes_no_devices) {
    for (const char *device : {"board 0x300", "bridge 0x1111", "device 0x8086 0x100E", "boards 3",
                               "pci 0x10B5 0x9050", "fault open 0\nboard 0x300"}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(apply_refusal(device), "a running bus takes no statement of a device (boards, "
                                         "board, bridge, device, pci)");
        EXPECT_EQ(bus.device_count(), 4);
        EXPECT_EQ(bus.board_count(), 2);
    }
    EXPECT_NE(open_device(0), 0U) << "nothing of a refused text was applied";
}

} // namespace

namespace {

// "fault call OPERATION N" fails exactly the N-th call of that operation after the build, once.
TEST_F(injected_fault, the_nth_call_of_an_operation_fails_once) {
    // Replaces the default bus with a single board at 0xE000. Opening the board uses neither port
    // reads nor closes, so both counts are still at zero when the calls below begin.
    bus.load("board 0xE000\nfault call port-read 2\nfault call close 1\n");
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
    EXPECT_EQ(bus.open_handles(), 1) << "a failed close leaves the handle open";
    // The first close used up the fault, so repeating it on the same handle succeeds.
    EXPECT_EQ(PlxPciDeviceClose(handle), SDK_SUCCESS);
}

// Stated to a running bus, the N-th call counts from the statement.
TEST_F(injected_fault, an_nth_call_fault_applied_later_counts_from_there) {
    const sdk_handle handle = open_board(0);
    uint32_t value = 0;
    // Five reads go first, so a count kept since the build would already be past 2 and the fault
    // would never strike.
    for (int call = 0; call < 5; ++call) {
        ASSERT_EQ(PlxIoPortRead(handle, port(0, 0, 3), SDK_ACCESS_8BIT, &value), SDK_SUCCESS);
    }
    bus.apply("fault call port-read 2");
    // Recording starts after the five reads, so the record holds just the three that follow, and
    // their statuses are taken from it.
    bus.start_recording();
    for (int call = 0; call < 3; ++call) {
        (void)PlxIoPortRead(handle, port(0, 0, 3), SDK_ACCESS_8BIT, &value);
    }
    const std::vector<zelk_sim::call_record> calls = bus.recorded();
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[0].status, SDK_SUCCESS);
    EXPECT_EQ(calls[1].status, ZELK_SIM_STATUS_INJECTED_FAULT);
    EXPECT_EQ(calls[2].status, SDK_SUCCESS);
}

} // namespace
