// SPDX-License-Identifier: MIT
// zelk boards' walk of the bus for counter boards the library did not take, over simulated
// buses that keep a board from discovery in each way the simulator knows, each bus described in
// its language: the walk finds exactly those boards, says why, and leaves no handle open.
#include "commands/unopened_boards.h"
#include "zelk.h"

#include "testbed/bus.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace zelk_tool;

// The simulated SDK, and a failed open named by its status.
bus_walk simulated_walk() {
    bus_walk walk;
    walk.find = PlxPciDeviceFind;
    walk.read_config = PlxPciConfigRegisterRead;
    walk.open = PlxPciDeviceOpen;
    walk.close = PlxPciDeviceClose;
    walk.failed_open = [](uint32_t status, uint32_t bus_number, uint32_t slot_number) {
        char text[64];
        (void)std::snprintf(text, sizeof text, "status 0x%X at %u:%u", status, bus_number,
                            slot_number);
        return std::string(text);
    };
    return walk;
}

std::vector<opened_board> library_table() {
    std::vector<opened_board> opened;
    for (int32_t board = 0; board < zelk_available_boards(); ++board) {
        int32_t bus = -1;
        int32_t slot = -1;
        int32_t io_base = -1;
        EXPECT_EQ(zelk_board_location(board, &bus, &slot, &io_base), 1);
        opened.push_back({static_cast<uint32_t>(bus), static_cast<uint32_t>(slot)});
    }
    return opened;
}

std::string listed(const std::vector<unopened_board> &boards) {
    std::string text;
    for (const unopened_board &board : boards) {
        char line[160];
        (void)std::snprintf(line, sizeof line, "%u:%u 0x%X %s\n", board.bus_number,
                            board.slot_number, board.io_base, board.why.c_str());
        text += line;
    }
    return text;
}

TEST(unopened_boards, each_board_discovery_left_out_and_why) {
    struct bus_case {
        const char *name;
        std::string bus;
        std::string unopened; // bus:slot base why, in the walk's order
    };
    // Devices sit on bus 1 from slot 0 in the order listed; discovery walks them backwards.
    for (const bus_case &wanted : {
             bus_case{"every board open", "board 0xE000\nboard 0xE100\n", ""},
             bus_case{"a busy board", "board 0xE000\nboard 0xE100\nfault busy 1\n",
                      "1:1 0xE100 status 0x7A07 at 1:1\n"},
             bus_case{"an open that fails", "board 0xE000\nboard 0xE100\nfault open 0\n",
                      "1:0 0xE000 status 0x7A01 at 1:0\n"},
             bus_case{"an open that failed once", "board 0xE000\nfault open 0 calls 1\n",
                      "1:0 0xE000 it did not open when zelk looked, and opens now\n"},
             bus_case{"other bridges and devices are no boards",
                      "bridge 0x1234 0xF000\ndevice 0x8086 0x100E\n"
                      "pci 0x10B5 0x9050 subsystem 0x249610B5 bar2 0xE200\nboard 0xE000\n",
                      ""},
             bus_case{"a board that cannot be read is doctor's",
                      "board 0xE000\nboard 0xE100\nfault config-read 1 0x2C\n", ""},
             bus_case{"boards past the table's eight", "boards 10\n",
                      "1:1 0xE800 zelk keeps 8 boards, those of the highest SDK indices\n"
                      "1:0 0xE900 zelk keeps 8 boards, those of the highest SDK indices\n"},
             bus_case{"a failed count leaves nothing to walk",
                      "board 0xE000\nfault busy 0\nfault count-search\n", ""},
         }) {
        SCOPED_TRACE(wanted.name);
        zelk_sim::bus bus(wanted.bus);
        const zelk_sim::attachment attached(bus);
        const std::vector<opened_board> opened = library_table();
        const int32_t handles = bus.open_handles();
        const std::vector<unopened_board> unopened =
            find_unopened_boards(simulated_walk(), opened, opened.size() == ZELK_MAX_BOARDS);
        EXPECT_EQ(listed(unopened), wanted.unopened);
        EXPECT_EQ(bus.open_handles(), handles) << "a board that opens is closed again";
        EXPECT_EQ(bus.stray_accesses(), 0U);
    }
}

TEST(unopened_boards, a_provider_without_the_operations_is_not_walked) {
    bus_walk walk = simulated_walk();
    walk.open = nullptr;
    EXPECT_TRUE(find_unopened_boards(walk, {}, false).empty());
}

} // namespace
