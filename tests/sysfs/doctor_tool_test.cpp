// `zelk doctor` run as a program, built against the sysfs backend, over trees of its test.
#include "tool_process.h"

#include "board_holder.h"
#include "pci_tree.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

TEST(doctor_tool, shows_each_board_and_why_one_is_not_found) {
    pci_tree tree;
    tree.add(counter_board("0000:03:00.0", 0xE000));
    tree.add(counter_board("0000:04:00.0", 0xD000));
    tree.add(counter_board("0000:05:00.0", 0xC000));
    tree.remove_file("0000:05:00.0", "resource2");

    const tool_result result = run_tool({"doctor"});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_THAT(result.out,
                HasSubstr("PCI devices folder: " + tree.root() + " (from ZELK_SYSFS_ROOT)\n"));
    EXPECT_THAT(result.out, HasSubstr("0000:05:00.0  SDK index 2"));
    EXPECT_THAT(result.out,
                HasSubstr("    a counter board, but it does not open: resource2: missing\n"));
    EXPECT_THAT(result.out, HasSubstr("I/O window 0xd000-0xd00f\n    board 0: opens\n"));
    EXPECT_THAT(result.out, HasSubstr("I/O window 0xe000-0xe00f\n    board 1: opens\n"));
    EXPECT_THAT(result.out,
                HasSubstr("The library finds 2 boards.\nzelk_available_boards() answers 2\n"));
}

TEST(doctor_tool, says_which_program_holds_a_busy_board) {
    pci_tree tree;
    tree.add(counter_board("0000:03:00.0", 0xE000));
    tree.add(counter_board("0000:04:00.0", 0xD000));
    const board_holder other(tree.path("0000:04:00.0", "resource2"));
    ASSERT_TRUE(other.held());

    const tool_result result = run_tool({"doctor"});
    EXPECT_THAT(result.out, HasSubstr("a counter board, but busy: held by process " +
                                      std::to_string(other.pid())));
    EXPECT_THAT(result.out, HasSubstr("The library finds 1 board.\n"));
}

TEST(doctor_tool, fails_when_the_library_finds_no_board) {
    pci_tree tree;
    const tool_result result = run_tool({"doctor"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.out, HasSubstr("The library finds 0 boards.\n"));
}

} // namespace
