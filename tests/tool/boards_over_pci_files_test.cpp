// SPDX-License-Identifier: MIT
// zelk boards built against the Linux PCI-file provider, over PCI trees of the sysfs tests: the
// provider is told apart from the simulator and a vendor SDK, and the boards get their PCI
// addresses.
#include "tool_process.h"

#include "pci_tree.h"

#include <gtest/gtest.h>

namespace {

TEST(boards_over_pci_files, each_board_with_its_pci_address_and_the_provider) {
    pci_tree tree;
    tree.add(counter_board("0000:03:00.0", 0xE000));
    tree.add(counter_board("0001:04:1f.2", 0xD000)); // bus 1 * 256 + 4, slot 2 * 32 + 31
    const tool_result result = run_tool({"boards"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "board 0: bus 260, slot 95 (PCI 0001:04:1f.2), I/O 0xD000-0xD00F, "
                          "Linux PCI files\n"
                          "board 1: bus 3, slot 0 (PCI 0000:03:00.0), I/O 0xE000-0xE00F, "
                          "Linux PCI files\n"
                          "2 boards\n");
}

TEST(boards_over_pci_files, no_board_points_to_doctor) {
    pci_tree tree;
    const tool_result result = run_tool({"boards"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "0 boards\n");
    EXPECT_EQ(result.err,
              "zelk: no boards were found: zelk doctor shows what zelk sees on the bus, and why\n");
}

} // namespace
