// SPDX-License-Identifier: MIT
// The bus a configuration text describes, and the texts the bus refuses.
#include "simulator/simulator_limits.h"
#include "simulator_fixture.h"

#include <string>

namespace {

using bus_configuration = simulator_test;

TEST_F(bus_configuration, text_builds_the_bus_it_describes) {
    // The text mixes the accepted forms: whole-line and trailing comments, a blank line, and bases
    // in hexadecimal and decimal.
    const std::string message = load_refusal("# two boards and company\n"
                                             "board 0x300 1 2 3 4   # rates\n"
                                             "\n"
                                             "board 784\n"
                                             "bridge 0x1111 0x400\n"
                                             "bridge 0x2222\n"
                                             "device 0x1AF4 0x1000\n"
                                             "fault open 0\n");
    ASSERT_EQ(message, "");
    ASSERT_EQ(bus.board_count(), 2);
    ASSERT_EQ(bus.device_count(), 5);
    // Listed as written; the board listed last is board 0, as a downward walk finds it.
    EXPECT_EQ(bus.board_index(1), 0);
    EXPECT_EQ(bus.board_index(0), 1);
    // 784 is 0x310, so this window starts right where the one at 0x300 ends. Windows may touch but
    // not overlap.
    EXPECT_EQ(bus.board_io_base(0), 0x310);
    EXPECT_EQ(bus.board_io_base(1), 0x300);
    // Rates are given in channel order, so the fourth one belongs to channel 3. The board listed
    // first is board 1 here.
    EXPECT_EQ(bus.rate(1, 3), 4U);
    EXPECT_EQ(bus.rate(0, 1), 20000U) << "a board without rates gets its default rates";
    EXPECT_EQ(config_register(bus.board_index(0), 0x18), 0x311U);
    // A bridge statement gives the subsystem ID first and then the I/O base, which register 0x18
    // shows with the I/O bit set: 0x400 becomes 0x401.
    EXPECT_EQ(config_register(2, 0x2C) >> 16U, 0x1111U);
    EXPECT_EQ(config_register(2, 0x18), 0x401U);
    EXPECT_EQ(config_register(3, 0x18), 0U) << "a bridge without a base has no I/O window";
    // The statement names the vendor first, but the register holds the vendor in its low half, so
    // 0x1AF4 0x1000 reads as 0x10001AF4.
    EXPECT_EQ(config_register(4, 0x00), 0x10001AF4U);

    device_location location = device_at(0);
    sdk_handle handle = 0;
    // The open fault counts by device index and not by board number, so index 0 hits the board
    // listed first, which is board 1.
    EXPECT_EQ(PlxPciDeviceOpen(&location, &handle), ZELK_SIM_STATUS_INJECTED_FAULT);
}

TEST_F(bus_configuration, faults_of_every_kind_are_stated_in_the_text) {
    // This text checks that each kind of fault is accepted. Its search faults also keep the board
    // from being found, so the port faults need the second, smaller text below.
    ASSERT_EQ(load_refusal("board 0x300\n"
                           "fault count-search\n"
                           "fault index-search *\n"
                           "fault config-read 0 0x2C\n"
                           "fault port-read 0 * 3\n"
                           "fault port-write 0 1\n"
                           "fault ready-stuck 0 2 set\n"
                           "fault restless * *\n"),
              "");
    device_location location = any_device_location();
    uint32_t request = SDK_COUNT_REQUEST;
    EXPECT_EQ(PlxPciDeviceFind(&location, &request), ZELK_SIM_STATUS_INJECTED_FAULT);
    // Request 0 turns the same call into a search by index, which has a fault of its own, separate
    // from the counting search above.
    request = 0;
    EXPECT_EQ(PlxPciDeviceFind(&location, &request), ZELK_SIM_STATUS_INJECTED_FAULT);
    // The same faults on a bus that can be found, each seen on its own channel.
    ASSERT_EQ(load_refusal("board 0x300\nfault port-write 0 1\nfault ready-stuck 0 2 set\n"
                           "fault restless 0 3\nfault port-read 0 0 3\n"),
              "");
    const sdk_handle handle = open_board(0);
    EXPECT_EQ(read_register(handle, 0, 0, 3), -1);
    // The fault names offset 3 of channel 0, so offset 0 of the same channel still reads. A failed
    // read would give -1.
    EXPECT_EQ(read_register(handle, 0, 0, 0), 0);
    EXPECT_EQ(read_register(handle, 0, 1, 3), 0) << "the read fault holds on channel 0 only";
    EXPECT_EQ(write_control(handle, 0, 1, 0x01), ZELK_SIM_STATUS_INJECTED_FAULT);
    EXPECT_TRUE(ready(handle, 0, 2));
    // The two reads follow each other with no wait, and a restless count must still differ between
    // them.
    EXPECT_NE(read_count(handle, 0, 3), read_count(handle, 0, 3));
}

TEST_F(bus_configuration, a_bad_text_names_its_line_and_leaves_the_bus_empty) {
    struct bad_text {
        const char *text;
        const char *message;
    };
    const bad_text cases[] = {
        {"bord 0x300", "line 1: unknown statement \"bord\""},
        {"board 0x300\n\nboard 0x30G", "line 3: I/O base \"0x30G\" is not a number"},
        {"board -16", "line 1: I/O base \"-16\" is not a number"},
        {"board 0x308", "line 1: I/O base 0x308 is not a multiple of 16"},
        {"board 0xFFF8", "line 1: I/O base 0xFFF8 is above 0xFFF0"},
        {"board 0x10000", "line 1: I/O base 0x10000 is above 0xFFF0"},
        {"board 0x300 1 2 3", "line 1: expected \"board BASE [RATE0 RATE1 RATE2 RATE3]\""},
        {"board 0x300 1 2 3 1000000001", "line 1: rate 1000000001 is above 1000000000"},
        {"board 0x300 1 2 3 99999999999", "line 1: rate 99999999999 is above 1000000000"},
        {"board 0x300\nbridge 0x1 0x300", "line 2: the I/O window at 0x300 overlaps"},
        {"bridge 0x2496", "line 1: a bridge with subsystem ID 0x2496 is a counter board"},
        {"device 0x10B5 0x9050", "line 1: a 9050 bridge is declared with a board or bridge"},
        {"device 0x10B5", "line 1: expected \"device VENDOR DEVICE\""},
        {"fault", "line 1: expected count-search, index-search, config-read, open, busy, "
                  "port-read, port-write, ready-stuck, restless or call after \"fault\""},
        {"fault jam", "line 1: unknown fault \"jam\""},
        {"fault open", "line 1: expected \"fault open INDEX\""},
        {"board 0x300\nfault open 1",
         "line 2: device index 1 does not exist (the bus has 1 devices)"},
        {"fault port-read 0 0 0", "line 1: board 0 does not exist (the bus has 0 boards)"},
        {"board 0x300\nfault port-read 0 4 0", "line 2: channel 4 is above 3"},
        {"board 0x300\nfault port-read 0 0 4", "line 2: offset 4 is above 3"},
        {"board 0x300\nfault ready-stuck 0 0 on", "line 2: a stuck ready bit is \"set\" or"},
        {"fault call flush 1", "line 1: unknown operation \"flush\""},
        {"fault call open 0", "line 1: calls are counted from 1"},
        {"fault call open", "line 1: expected \"fault call OPERATION N[,N...] [of every P]\""},
    };
    for (const bad_text &bad : cases) {
        bus.load("boards 2");
        const std::string message = load_refusal(bad.text);
        EXPECT_EQ(message.rfind(bad.message, 0), 0U) << message;
        EXPECT_EQ(bus.device_count(), 0) << bad.text;
    }
}

TEST_F(bus_configuration, limits_on_boards_and_devices_hold) {
    const int most_boards = ZELK_SIM_MAX_BOARDS;
    const int most_devices = ZELK_SIM_MAX_DEVICES;
    std::string boards;
    for (int board = 0; board < most_boards; ++board) {
        boards += "board " + std::to_string(0x1000 + 0x10 * board) + "\n";
    }
    EXPECT_EQ(load_refusal(boards), "");
    EXPECT_EQ(bus.board_count(), most_boards);
    EXPECT_EQ(load_refusal((boards + "board 0x2000\n")),
              "line " + std::to_string(most_boards + 1) + ": more than " +
                  std::to_string(most_boards) + " boards");

    std::string devices;
    for (int device = 0; device < most_devices; ++device) {
        devices += "device 0x1AF4 " + std::to_string(device) + "\n";
    }
    EXPECT_EQ(load_refusal(devices), "");
    EXPECT_EQ(load_refusal((devices + "bridge 0x1")),
              "line " + std::to_string(most_devices + 1) + ": more than " +
                  std::to_string(most_devices) + " devices");

    EXPECT_EQ(load_refusal(""), "");
    EXPECT_EQ(bus.device_count(), 0);
}

TEST_F(bus_configuration, a_bus_object_is_built_from_its_text_or_refused) {
    // The constructor takes the same text as load. This bus is never attached, so it is asked
    // directly and not through the SDK calls.
    const zelk_sim::bus described("board 0x300 5 6 7 8\nfault restless 0 1\n");
    EXPECT_EQ(described.board_count(), 1);
    EXPECT_EQ(described.rate(0, 2), 7U);
    EXPECT_EQ(described.device_count(), 1);
    EXPECT_EQ(bus.board_count(), 2) << "a bus made beside the attached one leaves it alone";

    try {
        // The text is well formed but does not fit its bus: the single board has index 0, so index
        // 1 names nothing. A constructor has no return value for a refusal, so it throws.
        const zelk_sim::bus refused("board 0x300\nfault open 1\n");
        // Reached only when the constructor did not throw. Without this line the test would pass
        // with no exception at all.
        ADD_FAILURE() << "a bus was made of a text that does not fit";
    } catch (const zelk_sim::bus_error &error) {
        EXPECT_STREQ(error.what(), "line 2: device index 1 does not exist (the bus has 1 devices)");
    }
}

} // namespace
