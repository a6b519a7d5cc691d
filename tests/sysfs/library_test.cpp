// SPDX-License-Identifier: MIT
// The library itself over the sysfs backend: zelk_core linked with the backend and the test
// clock, which holds still with no simulated bus attached, over a tree with two counter boards
// among devices it must pass over.
#include "registry/loader_notification.h"
#include "sysfs/open_devices.h"
#include "zelk.h"

#include "board_holder.h"
#include "concurrent_discoveries.h"
#include "pci_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

// SDK index 2, so discovery's board 0; and SDK index 1, board 1.
const char *const HIGH_BOARD = "0000:04:00.0";
const char *const LOW_BOARD = "0000:03:00.0";

class library_over_sysfs : public ::testing::Test {
protected:
    void SetUp() override {
        tree_device chipset = counter_board("0000:00:00.0", 0x1000);
        chipset.vendor_id = 0x8086;
        tree.add(chipset);
        tree_device other_board = counter_board("0000:02:00.0", 0xC000);
        other_board.subsystem_register = 0x905010B5;
        tree.add(other_board);
        tree.add(counter_board(LOW_BOARD, 0xE000));
        tree.add(counter_board(HIGH_BOARD, 0xD000));
        ASSERT_EQ(zelk_available_boards(), 2);
    }

    void TearDown() override { (void)handle_loader_notification(LOADER_PROCESS_DETACH); }

    // Puts a count and a status byte into a channel's registers.
    void set_channel(const char *board, uint32_t channel, uint32_t count, uint8_t status) {
        for (uint32_t byte = 0; byte < 3; ++byte) {
            tree.set_window_byte(board, 4 * channel + byte,
                                 static_cast<uint8_t>(count >> (8 * byte)));
        }
        tree.set_window_byte(board, 4 * channel + 3, status);
    }

    pci_tree tree;
};

TEST_F(library_over_sysfs, discovers_both_boards_in_descending_index_order_and_starts_one) {
    EXPECT_EQ(open_device_count(), 2U);
    ASSERT_EQ(zelk_configure_channel(0, 1, 1, 5, 10.0F, 0.0F, 0.0F), 1);
    ASSERT_EQ(zelk_start(0, 1, -1), 1);

    std::vector<uint8_t> expected(16, 0);
    expected[4 * 1 + 3] = 0x05; // channel 1's control byte
    EXPECT_EQ(tree.window(HIGH_BOARD), expected);
    EXPECT_EQ(tree.window(LOW_BOARD), std::vector<uint8_t>(16, 0));
}

TEST_F(library_over_sysfs, reads_status_and_count_from_the_boards_registers) {
    ASSERT_EQ(zelk_configure_channel(1, 2, 2, 25, 0.5F, 0.0F, 0.0F), 1);
    set_channel(LOW_BOARD, 2, 0x332211, 0x80);
    EXPECT_EQ(zelk_get_status(1, 2), 0x80);
    EXPECT_EQ(zelk_isready(1, 2), 1);
    EXPECT_EQ(zelk_get_count(1, 2), 0x332211);

    set_channel(LOW_BOARD, 2, 0xABCDEF, 0x7F);
    EXPECT_EQ(zelk_isready(1, 2), 0);
    EXPECT_EQ(zelk_get_count(1, 2), 0xABCDEF);
}

TEST_F(library_over_sysfs, an_automatic_step_delivers_a_ready_count_and_restarts) {
    ASSERT_EQ(zelk_configure_channel(0, 3, 4, 2, 10.0F, 0.0F, 0.0F), 1);
    set_channel(HIGH_BOARD, 3, 0x0F1E2D, 0x80);
    int32_t count = -1;
    EXPECT_EQ(zelk_auto_count_channel(0, 3, &count), 1);
    EXPECT_EQ(count, 0x0F1E2D);
    EXPECT_EQ(tree.window(HIGH_BOARD)[4 * 3 + 3], 0x42) << "mode 4, parameter 2";

    int32_t counts[4] = {-1, -1, -1, -1};
    EXPECT_EQ(zelk_auto_counts_board(0, counts), 1);
    EXPECT_EQ(counts[3], -1) << "the restart's control byte reads back as not ready";
}

TEST_F(library_over_sysfs, rediscovery_reopens_and_unload_closes) {
    EXPECT_EQ(zelk_available_boards(), 2);
    EXPECT_EQ(open_device_count(), 2U);

    tree.remove_file(LOW_BOARD, "resource2");
    EXPECT_EQ(zelk_available_boards(), 1);
    EXPECT_EQ(open_device_count(), 1U);
    ASSERT_EQ(zelk_configure_channel(0, 0, 3, 1, 10.0F, 0.0F, 0.0F), 1);
    ASSERT_EQ(zelk_start(0, 0, -1), 1);
    EXPECT_EQ(tree.window(HIGH_BOARD)[3], 0x20);

    (void)handle_loader_notification(LOADER_PROCESS_DETACH);
    EXPECT_EQ(open_device_count(), 0U);
}

// An adapter card's PCIe-to-PCI bridge of the same maker sits at a lower bus number, so the
// maker's device list holds it before the boards behind it.
TEST(boards_behind_a_bridge, are_all_found_and_located) {
    pci_tree tree;
    tree_device pcie_bridge = counter_board("0000:03:00.0", 0x1000);
    pcie_bridge.device_id = 0x8112;
    pcie_bridge.subsystem_register = 0;
    tree.add(pcie_bridge);
    tree.add(counter_board("0000:04:04.0", 0xE000));
    tree.add(counter_board("0000:04:05.0", 0xE100));

    ASSERT_EQ(zelk_available_boards(), 2);
    struct located {
        int32_t bus, slot, io_base;
    };
    std::vector<located> boards;
    for (int32_t board = 0; board < 2; ++board) {
        located where{};
        ASSERT_EQ(zelk_board_location(board, &where.bus, &where.slot, &where.io_base), 1);
        boards.push_back(where);
    }
    EXPECT_EQ(boards[0].bus, 4);
    EXPECT_EQ(boards[0].slot, 5);
    EXPECT_EQ(boards[0].io_base, 0xE100);
    EXPECT_EQ(boards[1].slot, 4);
    EXPECT_EQ(boards[1].io_base, 0xE000);
    (void)handle_loader_notification(LOADER_PROCESS_DETACH);
}

TEST(boards_held_elsewhere, are_not_counted_until_their_holder_lets_go) {
    pci_tree tree;
    tree.add(counter_board(LOW_BOARD, 0xE000));
    tree.add(counter_board(HIGH_BOARD, 0xD000));
    {
        const board_holder other(tree.path(HIGH_BOARD, "resource2"));
        ASSERT_TRUE(other.held());
        ASSERT_EQ(zelk_available_boards(), 1);
        int32_t bus = 0;
        int32_t slot = 0;
        int32_t io_base = 0;
        ASSERT_EQ(zelk_board_location(0, &bus, &slot, &io_base), 1);
        EXPECT_EQ(io_base, 0xE000) << "the board left is the one nobody holds";
    }
    EXPECT_EQ(zelk_available_boards(), 2);
    EXPECT_EQ(zelk_available_boards(), 2) << "a rediscovery reopens the process's own boards";
    EXPECT_EQ(open_descriptor_count(), 2U);
    (void)handle_loader_notification(LOADER_PROCESS_DETACH);
}

size_t open_descriptors_of_process() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator{}));
}

// The library is called from one thread at a time; a program that breaks the rule may get wrong
// counts, but the backend under it must neither crash nor leak.
TEST(discoveries_from_many_threads, leave_no_descriptor_behind_and_every_board_findable) {
    pci_tree tree;
    tree.add(counter_board(LOW_BOARD, 0xE000));
    tree.add(counter_board(HIGH_BOARD, 0xD000));
    const size_t descriptors_before = open_descriptors_of_process();
    run_concurrent_discoveries(8, 1000);
    EXPECT_EQ(open_device_count(), 0U);
    EXPECT_EQ(open_descriptors_of_process(), descriptors_before);
    EXPECT_EQ(zelk_available_boards(), 2);
    (void)handle_loader_notification(LOADER_PROCESS_DETACH);
}

// The same through the library's one table, as a program that breaks the rule calls it: the
// discoveries rewrite the table in turn, each finds both boards, and afterwards the process
// holds the descriptors it held before.
TEST(discoveries_from_many_threads, through_the_library_each_find_every_board_and_leak_nothing) {
    pci_tree tree;
    tree.add(counter_board(LOW_BOARD, 0xE000));
    tree.add(counter_board(HIGH_BOARD, 0xD000));
    ASSERT_EQ(zelk_available_boards(), 2);
    const size_t descriptors_before = open_descriptors_of_process();
    EXPECT_EQ(run_racing_discoveries(8, 1000), all_found(8000, 2));
    EXPECT_EQ(zelk_available_boards(), 2);
    EXPECT_EQ(open_device_count(), 2U);
    EXPECT_EQ(open_descriptors_of_process(), descriptors_before);
    (void)handle_loader_notification(LOADER_PROCESS_DETACH);
    EXPECT_EQ(open_device_count(), 0U);
}

} // namespace
