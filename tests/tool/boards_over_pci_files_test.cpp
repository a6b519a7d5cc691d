// SPDX-License-Identifier: MIT
// zelk boards built against the Linux PCI-file provider, over PCI trees of the sysfs tests: the
// provider is told apart from the simulator and a vendor SDK, the boards get their PCI
// addresses, a board another program holds is named with its holder, and the simulator's
// variables, which this provider does not read, are warned of.
#include "tool_process.h"

#include "board_holder.h"
#include "pci_tree.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

std::string command_of(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string command;
    std::getline(file, command);
    return command;
}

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

TEST(boards_over_pci_files, a_board_another_program_holds_is_named_with_its_holder) {
    pci_tree tree;
    tree.add(counter_board("0000:03:00.0", 0xE000));
    tree.add(counter_board("0000:04:00.0", 0xD000));
    const board_holder other(tree.path("0000:04:00.0", "resource2"));
    ASSERT_TRUE(other.held());
    const tool_result result = run_tool({"boards"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "board 0: bus 3, slot 0 (PCI 0000:03:00.0), I/O 0xE000-0xE00F, "
                          "Linux PCI files\n"
                          "not opened: bus 4, slot 0 (PCI 0000:04:00.0), I/O 0xD000-0xD00F, "
                          "Linux PCI files: busy: held by process " +
                              std::to_string(other.pid()) + " (" + command_of(other.pid()) +
                              ")\n"
                              "1 board\n");
}

TEST(boards_over_pci_files, a_simulator_variable_this_provider_ignores_is_warned_of) {
    pci_tree tree;
    tree.add(counter_board("0000:03:00.0", 0xE000));
    for (const char *variable : {"ZELK_SIM_BOARDS", "ZELK_SIM_CONFIG"}) {
        SCOPED_TRACE(variable);
        const tool_result result = run_tool({"boards"}, {{variable, "3"}});
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.out.substr(result.out.size() - 8), "1 board\n") << result.out;
        EXPECT_EQ(result.err, "zelk: warning: " + std::string(variable) +
                                  " is set, but the simulator does not answer this zelk: run it "
                                  "under zelk-sim for the simulated boards (zelk-sim zelk "
                                  "boards)\n");
    }
    EXPECT_EQ(run_tool({"boards"}, {{"ZELK_SIM_BOARDS", ""}}).err, "") << "empty is unset";
}

} // namespace
