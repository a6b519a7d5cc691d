// SPDX-License-Identifier: MIT
// The simulated bus as discovery sees it: the device list, the searches, the configuration
// registers, and handles.
#include "simulator/simulator_limits.h"
#include "simulator_fixture.h"

#include <cstdio>
#include <set>

namespace {

using simulated_bus = simulator_test;

TEST_F(simulated_bus, default_bus_lists_two_boards_then_another_bridge_then_another_vendor) {
    ASSERT_EQ(bus.device_count(), 4);
    ASSERT_EQ(bus.board_count(), 2);

    // The location is the search pattern, and the request value picks the kind of search:
    // SDK_COUNT_REQUEST asks how many devices match, and the answer comes back in the same
    // variable.
    device_location bridges = bridge_location();
    uint32_t request = SDK_COUNT_REQUEST;
    ASSERT_EQ(PlxPciDeviceFind(&bridges, &request), SDK_SUCCESS);
    // The two boards and the foreign bridge at index 2 share vendor and device ID, so the search
    // counts 3. The device at index 3 has another vendor and is left out.
    EXPECT_EQ(request, 3U);

    // Board k sits at index 1 - k, so a walk from the top numbers it k.
    EXPECT_EQ(bus.board_index(0), 1);
    EXPECT_EQ(bus.board_index(1), 0);
    for (int32_t board = 0; board < 2; ++board) {
        const int32_t index = bus.board_index(board);
        // Register 0x00 packs the device ID in the high half and the vendor ID in the low half, so
        // this is device 0x9050 of vendor 0x10B5.
        EXPECT_EQ(config_register(index, 0x00), 0x905010B5U);
        // The subsystem ID in the high half is what marks a counter board. The bridge at index 2
        // has the same register 0x00 but 0x1234 here, which is why board_count is 2 and not 3.
        EXPECT_EQ(config_register(index, 0x2C) >> 16U, 0x2496U);
        // Bit 0 of a PCI base address register marks an I/O window, so board 1 at 0xE100 reads
        // back as 0xE101. board_io_base gives the address without that bit.
        EXPECT_EQ(config_register(index, 0x18), static_cast<uint32_t>(0xE000 + 0x100 * board) | 1U);
        EXPECT_EQ(bus.board_io_base(board), 0xE000 + 0x100 * board);
    }
    EXPECT_EQ(config_register(2, 0x00), 0x905010B5U);
    EXPECT_EQ(config_register(2, 0x2C) >> 16U, 0x1234U);
    EXPECT_EQ(config_register(3, 0x00), 0x100E8086U);

    // Channels run at distinct rates, so a user sees which is which.
    std::set<uint32_t> rates;
    for (int32_t board = 0; board < 2; ++board) {
        for (int32_t channel = 0; channel < 4; ++channel) {
            rates.insert(bus.rate(board, channel));
        }
    }
    // A set drops duplicates, so 2 boards times 4 channels give 8 entries only when no two
    // channels share a rate.
    EXPECT_EQ(rates.size(), 8U);
    EXPECT_EQ(rates.count(0), 0U);
}

TEST_F(simulated_bus, per_index_search_names_the_device_and_leaves_the_index) {
    std::set<std::pair<uint32_t, uint32_t>> places;
    for (uint32_t index = 0; index < 4; ++index) {
        // Location and request are set afresh on each pass because the search writes the found
        // device into the location. A location already filled in would narrow the next search to
        // that one device.
        device_location location = any_device_location();
        uint32_t request = index;
        ASSERT_EQ(PlxPciDeviceFind(&location, &request), SDK_SUCCESS);
        EXPECT_EQ(request, index);
        EXPECT_NE(location.vendor_id, SDK_ANY);
        places.insert({location.bus_number, location.slot_number});
    }
    // Four distinct pairs of bus and slot show that no index repeats a device and that the pair is
    // enough to tell the devices apart.
    EXPECT_EQ(places.size(), 4U);

    device_location location = any_device_location();
    // Four devices take indices 0 to 3, so 4 is the first one without a device. The failed search
    // must leave the location as the caller set it.
    uint32_t past_the_end = 4;
    EXPECT_EQ(PlxPciDeviceFind(&location, &past_the_end), ZELK_SIM_STATUS_NO_DEVICE);
    EXPECT_EQ(location.vendor_id, SDK_ANY);
}

TEST_F(simulated_bus, searches_match_every_field_of_the_location) {
    struct search_case {
        uint32_t vendor_id;
        uint32_t device_id;
        const char *serial;
        uint32_t matches;
    };
    // The fields must match together. Vendor 0x8086 and device 0x9050 are both on the bus, but on
    // different devices, so that pair counts 0. The serial "A1" rules out all four devices even
    // with both IDs left open.
    const search_case cases[] = {
        {SDK_ANY, SDK_ANY, "", 4}, {0x10B5, SDK_ANY, "", 3},    {0x8086, 0x100E, "", 1},
        {0x8086, 0x9050, "", 0},   {SDK_ANY, SDK_ANY, "A1", 0},
    };
    for (const search_case &wanted : cases) {
        device_location location = any_device_location();
        location.vendor_id = wanted.vendor_id;
        location.device_id = wanted.device_id;
        std::snprintf(location.serial_number, sizeof location.serial_number, "%s", wanted.serial);
        uint32_t request = SDK_COUNT_REQUEST;
        // A counting search that finds nothing still succeeds and reports 0, unlike a search by
        // index, which fails past the end.
        ASSERT_EQ(PlxPciDeviceFind(&location, &request), SDK_SUCCESS);
        EXPECT_EQ(request, wanted.matches)
            << std::hex << wanted.vendor_id << "/" << wanted.device_id;
    }
    EXPECT_EQ(PlxPciDeviceFind(nullptr, nullptr), ZELK_SIM_STATUS_BAD_ARGUMENT);
}

TEST_F(simulated_bus, configuration_reads_fail_where_no_device_or_no_register_answers) {
    const device_location board = device_at(0);
    sdk_status status = SDK_SUCCESS;
    // With no device at the address the value is all ones, as on a real PCI bus. That could also
    // be a register's content, so the status is what tells the two apart.
    EXPECT_EQ(PlxPciConfigRegisterRead(99, 0, 0x2C, &status), 0xFFFFFFFFU);
    EXPECT_EQ(status, ZELK_SIM_STATUS_NO_DEVICE);
    // 0x2D is not on a 4-byte boundary, and 0x100 is the first offset past the 256 bytes of
    // configuration space. The device exists in both cases, so the status is a bad argument and
    // not a missing device.
    for (const uint32_t offset : {0x2DU, 0x100U}) {
        // Set back on each pass, so that the error left by the first offset cannot satisfy the
        // check for the second.
        status = SDK_SUCCESS;
        (void)PlxPciConfigRegisterRead(board.bus_number, board.slot_number, offset, &status);
        EXPECT_EQ(status, ZELK_SIM_STATUS_BAD_ARGUMENT) << offset;
    }
    // A caller that passes no status slot still gets the register.
    EXPECT_EQ(PlxPciConfigRegisterRead(board.bus_number, board.slot_number, 0x00, nullptr),
              0x905010B5U);
}

TEST_F(simulated_bus, every_open_gives_a_new_handle_that_closes_once) {
    const sdk_handle first = open_board(0);
    const sdk_handle again = open_board(0);
    const sdk_handle other = open_board(1);
    EXPECT_NE(first, 0U);
    // Opening board 0 twice gives two handles, so a handle stands for one opening and not for the
    // device.
    EXPECT_EQ(std::set<sdk_handle>({first, again, other}).size(), 3U);
    EXPECT_EQ(bus.open_handles(), 3);

    EXPECT_EQ(PlxPciDeviceClose(again), SDK_SUCCESS);
    // The handle is dead after its first close, although board 0 is still open through the first
    // one. The refused close leaves the open count at 2 and goes into failed_closes.
    EXPECT_EQ(PlxPciDeviceClose(again), ZELK_SIM_STATUS_HANDLE_NOT_OPEN);
    EXPECT_EQ(bus.open_handles(), 2);
    EXPECT_EQ(bus.failed_closes(), 1U);

    device_location nowhere = any_device_location();
    nowhere.vendor_id = 0x1111;
    // An arbitrary mark: a failed open must not write to the caller's handle.
    sdk_handle untouched = 77;
    EXPECT_EQ(PlxPciDeviceOpen(&nowhere, &untouched), ZELK_SIM_STATUS_NO_DEVICE);
    EXPECT_EQ(untouched, 77U);
}

TEST_F(simulated_bus, rebuilding_the_bus_forgets_every_handle_for_good) {
    const sdk_handle before = open_board(0);
    bus.load("boards 2");
    EXPECT_EQ(bus.open_handles(), 0);
    const sdk_handle after = open_board(0);
    // Handle values are not used again after a rebuild. If they were, a handle kept from the old
    // bus would silently reach a device on the new one.
    EXPECT_NE(after, before);
    EXPECT_EQ(PlxPciDeviceClose(before), ZELK_SIM_STATUS_HANDLE_NOT_OPEN);
    EXPECT_EQ(read_register(before, 0, 0, 3), -1);
    // One and not two: the read through the old handle is a stray port access, while the refused
    // close before it is not.
    EXPECT_EQ(bus.stray_accesses(ZELK_SIM_STRAY_HANDLE_NOT_OPEN), 1U);
}

TEST_F(simulated_bus, a_boards_statement_places_each_board_in_a_window_of_its_own) {
    const int32_t most = ZELK_SIM_MAX_BOARDS;
    bus.load("boards " + std::to_string(most));
    EXPECT_EQ(bus.board_count(), most);
    EXPECT_EQ(bus.device_count(), most + 2);
    std::set<int32_t> bases;
    for (int32_t board = 0; board < most; ++board) {
        EXPECT_EQ(bus.board_index(board), most - 1 - board);
        bases.insert(bus.board_io_base(board) / 16);
    }
    EXPECT_EQ(bases.size(), static_cast<size_t>(most)) << "each board in a 16-port window";

    bus.load("boards 0");
    EXPECT_EQ(bus.board_count(), 0);
    EXPECT_EQ(bus.device_count(), 2) << "the other bridge and device stay";
    EXPECT_EQ(bus.board_index(0), -1);
    EXPECT_EQ(bus.board_io_base(0), -1);
}

TEST_F(simulated_bus, a_boards_statement_comes_first_and_counts_at_most_the_limit) {
    bus.load("boards 1\nboard 0x300\n");
    ASSERT_EQ(bus.board_count(), 2);
    EXPECT_EQ(bus.board_io_base(0), 0x300) << "listed after the default bus, found first";
    EXPECT_EQ(bus.board_io_base(1), 0xE000);

    const std::string most = std::to_string(ZELK_SIM_MAX_BOARDS);
    const std::string above = std::to_string(ZELK_SIM_MAX_BOARDS + 1);
    struct refused_case {
        std::string text;
        std::string message;
    };
    const refused_case cases[] = {
        {"boards " + above, "line 1: boards " + above + " is above " + most},
        {"boards -1", "line 1: boards \"-1\" is not a number"},
        {"boards", "line 1: expected \"boards COUNT\""},
        {"board 0x300\nboards 2", "line 2: boards must come before any board, bridge or device"},
        {"boards 2\nboards 1", "line 2: boards must come before any board, bridge or device"},
        {"boards " + most + "\nboard 0x300", "line 2: more than " + most + " boards"},
        {"boards 2\nboard 0xE100", "line 2: the I/O window at 0xE100 overlaps another device's "
                                   "window"},
    };
    for (const refused_case &refused : cases) {
        SCOPED_TRACE(refused.text);
        bus.load("boards 3");
        EXPECT_EQ(load_refusal(refused.text), refused.message);
        EXPECT_EQ(bus.device_count(), 0) << "a refused text leaves the bus empty";
    }
}

} // namespace
