// SPDX-License-Identifier: MIT
// What the diagnosis reports of a tree: each device of the bridge maker with everything the
// operations would read, the entries it could not read, and the reasons with their fixes.
#include "sysfs/sysfs_diagnosis.h"

#include "board_holder.h"
#include "pci_tree.h"
#include "sysfs_fixture.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

namespace {

std::string described(const sysfs_problem &problem) {
    char text[160];
    describe_problem(problem, text, sizeof text);
    return text;
}

// The tree must be in place before this is called, since the diagnosis reads it once, here. Later
// changes to the tree need a new call.
std::unique_ptr<sysfs_diagnosis> diagnose() {
    auto diagnosis = std::make_unique<sysfs_diagnosis>();
    diagnose_sysfs(diagnosis.get());
    return diagnosis;
}

class diagnosis_of_a_tree : public ::testing::Test {
protected:
    // Makes its root the one the diagnosis looks at, which is why root_from_variable is expected
    // to be true without the test setting the variable.
    pci_tree tree;
};

TEST_F(diagnosis_of_a_tree, reports_each_listed_device_and_each_unreadable_entry_by_address) {
    tree_device chipset = counter_board("0000:00:00.0", 0x1000);
    // Another vendor's device is counted in other_vendor_entries and gets no report of its own.
    chipset.vendor_id = 0x8086;
    tree.add(chipset);
    tree.add(counter_board("0000:00:1f.0", 0x1100));
    tree.remove_file("0000:00:1f.0", "config");
    tree_device memory_only = counter_board("0000:02:00.0", 0x1200);
    memory_only.device_id = 0x9030;
    memory_only.window_flags = 0x40200;
    tree.add(memory_only);
    tree.add(counter_board("0000:05:00.0", 0xE000));
    tree.remove_file("0000:05:00.0", "resource2");
    // Added after 0000:05:00.0 but expected before it, which shows that reports are ordered by
    // address and not by creation.
    tree.add(counter_board("0000:04:00.0", 0xD000));
    tree.add_stray_entry("not-a-device");

    const auto seen = diagnose();
    EXPECT_STREQ(seen->root, tree.root().c_str());
    EXPECT_TRUE(seen->root_from_variable);
    EXPECT_FALSE(is_problem(seen->root_problem));
    // The five devices count and the stray name does not. One of the five is of another vendor,
    // which leaves four reports.
    EXPECT_EQ(seen->entries, 5U);
    EXPECT_EQ(seen->other_vendor_entries, 1U);
    ASSERT_EQ(seen->device_count, 4U);

    const device_report &unreadable = seen->devices[0];
    EXPECT_STREQ(unreadable.name, "0000:00:1f.0");
    EXPECT_EQ(described(unreadable.identity_problem), "config: missing");
    // Without its config the vendor is unknown, so the entry is reported rather than counted as
    // another vendor's. It takes no list index, and the next device therefore starts at 0.
    EXPECT_EQ(unreadable.list_index, -1);

    const device_report &other = seen->devices[1];
    EXPECT_STREQ(other.name, "0000:02:00.0");
    // Listed although its device ID is not the counter board's: the vendor alone decides.
    EXPECT_EQ(other.list_index, 0);
    EXPECT_EQ(other.device_id, 0x9030U);
    EXPECT_EQ(described(other.window_problem),
              "resource: base address register 2 is not an I/O window");
    EXPECT_EQ(other.window.flags, 0x40200U) << "the line as read, for the report";

    const device_report &board = seen->devices[2];
    EXPECT_STREQ(board.name, "0000:04:00.0");
    EXPECT_EQ(board.list_index, 1);
    EXPECT_EQ(board.bus_number, 4U);
    EXPECT_EQ(board.slot_number, 0U);
    EXPECT_EQ(board.subsystem_register, 0x249610B5U);
    // The register holds the window's start, 0xD000, with bit 0 set as the I/O mark. The window
    // line gives the plain range of sixteen ports.
    EXPECT_EQ(board.bar2_register, 0xD001U);
    EXPECT_EQ(board.window.start, 0xD000U);
    EXPECT_EQ(board.window.end, 0xD00FU);
    EXPECT_FALSE(is_problem(board.subsystem_problem));
    EXPECT_FALSE(is_problem(board.bar2_problem));
    EXPECT_FALSE(is_problem(board.window_problem));
    EXPECT_FALSE(is_problem(board.open_problem));

    const device_report &no_file = seen->devices[3];
    EXPECT_STREQ(no_file.name, "0000:05:00.0");
    // A missing resource2 stops the open, not the listing, so the device keeps its index.
    EXPECT_EQ(no_file.list_index, 2);
    EXPECT_EQ(described(no_file.open_problem), "resource2: missing");
}

class diagnosis_beside_open_boards : public sysfs_test {};

// A board this process has open (the tool's library opens every board at load) is its own, not
// busy, and the look leaves its lock in place: a second descriptor of the board, once closed,
// would have dropped the process's record lock and let another program take the board.
TEST_F(diagnosis_beside_open_boards, a_board_this_process_holds_is_its_own_and_stays_locked) {
    tree.add(counter_board("0000:04:00.0", 0xD000));
    (void)open_named("0000:04:00.0");
    const auto seen = diagnose();
    ASSERT_EQ(seen->device_count, 1U);
    EXPECT_TRUE(seen->devices[0].held_by_this_process);
    EXPECT_FALSE(is_problem(seen->devices[0].open_problem));
    EXPECT_FALSE(board_holder(tree.path("0000:04:00.0", "resource2")).held());
}

TEST_F(diagnosis_of_a_tree, names_the_udev_rule_when_resource2_is_not_permitted) {
    tree.add(counter_board("0000:04:00.0", 0xD000));
    // Root ignores permission bits, so the refusal shows only when the diagnosis runs
    // unprivileged, as below.
    chmod(tree.path("0000:04:00.0", "resource2").c_str(), 0);
    const std::string seen = run_unprivileged([] {
        const auto diagnosis = diagnose();
        // Checked before devices[0] is read; a wrong count becomes the returned text and so
        // appears in the failure message.
        if (diagnosis->device_count != 1) {
            return std::string("devices: ") + std::to_string(diagnosis->device_count);
        }
        const sysfs_problem &problem = diagnosis->devices[0].open_problem;
        return described(problem) + " | " + problem_fix(problem);
    });
    EXPECT_EQ(seen, "resource2: permission denied | run as root or install the udev rule (see "
                    "docs/real-boards-linux.md)");
}

TEST_F(diagnosis_of_a_tree, a_missing_root_is_reported_with_what_to_check) {
    // Replaces the root that the fixture's tree had set; the final 1 allows the overwrite.
    setenv("ZELK_SYSFS_ROOT", (tree.root() + "/absent").c_str(), 1);
    const auto seen = diagnose();
    EXPECT_EQ(seen->device_count, 0U);
    EXPECT_EQ(described(seen->root_problem),
              "devices folder: cannot be listed (No such file or directory)");
    EXPECT_NE(std::string(problem_fix(seen->root_problem)).find("sysfs is mounted"),
              std::string::npos);
}

TEST_F(diagnosis_of_a_tree, an_unprivileged_config_view_shows_its_fix) {
    tree_device board = counter_board("0000:04:00.0", 0xD000);
    // Register 0x18 ends at byte 27 and can be read, while 0x2C covers bytes 44 to 47, past the
    // end at 40. So one file gives a short read for the subsystem and none for bar2.
    board.config_size = 40; // too short for register 0x2C
    tree.add(board);
    const auto seen = diagnose();
    ASSERT_EQ(seen->device_count, 1U);
    const sysfs_problem &problem = seen->devices[0].subsystem_problem;
    EXPECT_EQ(described(problem), "config: short read");
    EXPECT_NE(std::string(problem_fix(problem)).find("first 64 bytes"), std::string::npos);
    EXPECT_FALSE(is_problem(seen->devices[0].bar2_problem));
}

} // namespace
