// SPDX-License-Identifier: MIT
// Discovery of the simulated bus: which boards zelk finds, how it numbers them, and that every
// board it opens it closes.
#include "scenario_fixture.h"
#include "sdk_locations.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using discovery = scenario;

// The port bases in the core's table, in slot order. Only the first board_count entries are read,
// so what lies beyond them plays no part.
std::vector<int32_t> table_io_bases() {
    std::vector<int32_t> bases;
    for (int32_t board = 0; board < board_count; ++board) {
        bases.push_back(board_table[board].io_base);
    }
    return bases;
}

TEST_F(discovery, default_bus_gives_its_two_boards_in_the_simulators_numbering) {
    load();
    ASSERT_EQ(board_count, 2);
    EXPECT_EQ(table_io_bases(), (std::vector<int32_t>{bus.board_io_base(0), bus.board_io_base(1)}));
    EXPECT_EQ(bus.open_handles(), 2);
    EXPECT_EQ(zelk_available_boards(), 2);
    EXPECT_EQ(bus.open_handles(), 2) << "a rediscovery closes the boards it reopens";
}

// The walk runs from index 9 down and the table is full after index 2, so the boards at 1 and 0
// are never opened. The simulator numbers boards from the highest index as well, which is why its
// boards 0 to 7 are the ones expected.
TEST_F(discovery, more_boards_than_the_table_holds_leaves_the_lowest_indices_closed) {
    rebuild("boards 10");
    load();
    ASSERT_EQ(board_count, 8);
    EXPECT_EQ(bus.open_handles(), 8);
    std::vector<int32_t> expected;
    for (int32_t board = 0; board < 8; ++board) {
        expected.push_back(bus.board_io_base(board));
    }
    EXPECT_EQ(table_io_bases(), expected);
}

TEST_F(discovery, each_discovery_fault_leaves_out_what_it_hits) {
    // The cases below depend on this numbering. The faults name SDK indices while boards_found
    // names simulated boards: "open 1" hits index 1, which is board 0, and leaves board 1.
    ASSERT_EQ(bus.board_index(0), 1);
    ASSERT_EQ(bus.board_index(1), 0);
    struct fault_case {
        const char *statements;            // on the default bus: board k at SDK index 1 - k
        std::vector<int32_t> boards_found; // simulated boards, in zelk's order
    };
    const fault_case cases[] = {
        {"fault count-search", {}},
        {"fault index-search 1", {1}},
        {"fault index-search *", {}},
        {"fault config-read 0 0x2C", {0}},
        {"fault config-read 1 0x18", {1}},
        {"fault open 1", {1}},
        {"fault open *", {}},
        {"fault busy 0", {0}},
        {"fault index-search 2\nfault open 3", {0, 1}}, // the other bridge and device
    };
    for (const fault_case &fault : cases) {
        SCOPED_TRACE(fault.statements);
        // Each case starts from a new bus, so that one case's faults do not carry over into the
        // next.
        rebuild("boards 2");
        bus.apply(fault.statements);
        load();
        std::vector<int32_t> expected;
        for (const int32_t board : fault.boards_found) {
            expected.push_back(bus.board_io_base(board));
        }
        EXPECT_EQ(table_io_bases(), expected);
        // A board lost at any stage must not leave a handle behind, so the open handles match the
        // boards found exactly.
        EXPECT_EQ(bus.open_handles(), static_cast<int32_t>(expected.size()));
        unload();
    }
}

// The bridge and the foreign device listed between the boards take no slot and leave no gap in the
// table, though they are on the same bus. The device shares the number 0x9050 with the boards,
// which is not enough to be taken for one.
TEST_F(discovery, a_bus_from_a_configuration_text_is_found_as_described) {
    rebuild("board 0x1000\n"
            "bridge 0x1111 0x2000\n"
            "board 0x3000\n"
            "device 0x8086 0x9050\n"
            "board 0x4000\n");
    load();
    EXPECT_EQ(table_io_bases(), (std::vector<int32_t>{0x4000, 0x3000, 0x1000}))
        << "listed as written, walked from the last index down";
    unload();

    // A bus without boards: the table stays empty, so configuring board 0 is refused.
    rebuild("");
    load();
    EXPECT_EQ(board_count, 0);
    EXPECT_EQ(zelk_configure_channel(0, 0, 1, 5, 1.0F, 0.0F, 0.0F), 0);
}

} // namespace

namespace {

std::string example_bus(const std::string &name) {
    // Binary mode hands the simulator the file's bytes as they are, without the line-end
    // translation Windows does in text mode.
    std::ifstream file(std::string(ZELK_EXAMPLE_BUSES) + "/" + name, std::ios::binary);
    // A missing file is reported here but does not stop the test. It then gives an empty text, and
    // so a bus without boards.
    EXPECT_TRUE(file) << name;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The bus files shipped for users to start from: what discovery finds on each.
TEST_F(discovery, the_example_buses_give_the_boards_they_describe) {
    struct example_case {
        const char *file;
        std::vector<int32_t> io_bases; // in zelk's board order
    };
    // Each row follows the table's order, which is the reverse of the SDK indices. A board that
    // cannot be opened has no entry.
    const example_case cases[] = {
        {"behind-pcie-bridge.conf", {0xE100, 0xE000}},
        {"busy-board.conf", {0xE000}},
        {"eight-boards.conf", {0xE000, 0xE100, 0xE200, 0xE300, 0xE400, 0xE500, 0xE600, 0xE700}},
        {"moving-counts.conf", {0xE000, 0xE100}},
    };
    for (const example_case &example : cases) {
        SCOPED_TRACE(example.file);
        rebuild(example_bus(example.file));
        load();
        EXPECT_EQ(table_io_bases(), example.io_bases);
        EXPECT_EQ(bus.open_handles(), static_cast<int32_t>(example.io_bases.size()));
        // Where every board opens, the simulator numbers the boards as discovery does.
        for (int32_t board = 0; board < board_count && board_count == bus.board_count(); ++board) {
            EXPECT_EQ(bus.board_io_base(board), example.io_bases[static_cast<size_t>(board)]);
        }
        unload();
    }
}

// The fault names SDK index 1, the second board listed. Its absence must come from the open and
// not from the search, so the test makes both calls itself: the search succeeds and the open
// answers busy.
TEST_F(discovery, a_busy_board_is_left_out_and_found_once_its_holder_lets_go) {
    rebuild("board 0xE000\nboard 0xE100\nfault busy 1\n");
    load();
    EXPECT_EQ(table_io_bases(), (std::vector<int32_t>{0xE000}));
    device_location location = any_device_location();
    uint32_t request = 1;
    ASSERT_EQ(PlxPciDeviceFind(&location, &request), SDK_SUCCESS);
    sdk_handle handle = 0;
    EXPECT_EQ(PlxPciDeviceOpen(&location, &handle), ZELK_SIM_STATUS_BUSY);

    bus.clear_faults();
    // A new discovery is enough to pick up the freed board; the library need not be unloaded and
    // loaded again.
    EXPECT_EQ(zelk_available_boards(), 2);
}

} // namespace
