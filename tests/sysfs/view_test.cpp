// SPDX-License-Identifier: MIT
// What the provider shows a program of a tree through include/zelk_sysfs.h: the bus, each device
// with what was read and why a step failed, the holder of a busy board and a board this process
// holds, the meaning of its statuses, and the refusal of a record of another size.
#include "zelk_sysfs.h"

#include "board_holder.h"
#include "sysfs_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Lays out PCI trees, has the provider look at them and checks the records it fills in. A look
// describes the bus as a whole, and devices are then fetched one by one by position, so a test
// looks before it asks for a device. The trees run from boards with files taken away to one held
// by another process; the remaining tests cover status texts and wrong record sizes or pointers.
class provider_view : public sysfs_test {
protected:
    // A fresh look; the bus as it describes it.
    static std::unique_ptr<zelk_sysfs_bus> look() {
        auto bus = std::make_unique<zelk_sysfs_bus>();
        EXPECT_EQ(zelk_sysfs_look(bus.get(), sizeof(zelk_sysfs_bus)), 1);
        return bus;
    }

    static zelk_sysfs_device device_at(uint32_t position) {
        zelk_sysfs_device device{};
        EXPECT_EQ(zelk_sysfs_device_at(position, &device, sizeof device), 1) << position;
        return device;
    }
};

TEST_F(provider_view, describes_the_bus_and_each_device_with_its_failed_steps) {
    tree_device chipset = counter_board("0000:00:00.0", 0x1000);
    chipset.vendor_id = 0x8086;
    tree.add(chipset);
    tree.add(counter_board("0000:00:1f.0", 0x1100));
    tree.remove_file("0000:00:1f.0", "config");
    tree.add(counter_board("0000:04:00.0", 0xD000));
    tree.add(counter_board("0000:05:00.0", 0xE000));
    tree.remove_file("0000:05:00.0", "resource2");

    const auto bus = look();
    // Four folders make four entries. The 0x8086 chipset is only counted as another vendor's,
    // which leaves three devices, the one without a config file among them.
    EXPECT_EQ(bus->root, tree.root());
    EXPECT_EQ(bus->root_from_variable, 1);
    EXPECT_EQ(bus->listing.failed, 0);
    EXPECT_EQ(bus->entries, 4U);
    EXPECT_EQ(bus->other_vendor_entries, 1U);
    ASSERT_EQ(bus->devices, 3U);

    const zelk_sysfs_device unreadable = device_at(0);
    EXPECT_STREQ(unreadable.name, "0000:00:1f.0");
    // Position and list index differ: this device stands at position 0 but is not listed, so the
    // board at position 1 has list index 0.
    EXPECT_EQ(unreadable.list_index, -1);
    EXPECT_EQ(unreadable.identity.failed, 1);
    EXPECT_STREQ(unreadable.identity.problem, "config: missing");

    const zelk_sysfs_device board = device_at(1);
    EXPECT_STREQ(board.name, "0000:04:00.0");
    EXPECT_EQ(board.list_index, 0);
    EXPECT_EQ(board.bus_number, 4U);
    EXPECT_EQ(board.device_id, 0x9050U);
    EXPECT_EQ(board.subsystem_register, 0x249610B5U);
    // The set low bit marks an I/O window, so 0xD001 means ports from 0xD000; sixteen of them end
    // at 0xD00F.
    EXPECT_EQ(board.bar2_register, 0xD001U);
    EXPECT_EQ(board.window_start, 0xD000U);
    EXPECT_EQ(board.window_end, 0xD00FU);
    for (const zelk_sysfs_step *step :
         {&board.identity, &board.subsystem, &board.bar2, &board.window, &board.open}) {
        EXPECT_EQ(step->failed, 0);
        EXPECT_STREQ(step->problem, "");
    }

    const zelk_sysfs_device no_file = device_at(2);
    EXPECT_EQ(no_file.open.failed, 1);
    EXPECT_STREQ(no_file.open.problem, "resource2: missing");
    // A missing file fails the open step without making the board busy, which is said of a board
    // that another program holds.
    EXPECT_EQ(no_file.busy, 0);

    zelk_sysfs_device past_the_end{};
    EXPECT_EQ(zelk_sysfs_device_at(3, &past_the_end, sizeof past_the_end), 0);
}

TEST_F(provider_view, names_the_holder_of_a_busy_board_and_knows_its_own) {
    tree.add(counter_board("0000:03:00.0", 0xE000));
    tree.add(counter_board("0000:04:00.0", 0xD000));
    const board_holder other(tree.path("0000:04:00.0", "resource2"));
    ASSERT_TRUE(other.held());
    (void)open_named("0000:03:00.0");

    // The look comes after both boards are taken, one by this process and one by the holder, so
    // that it meets them in use.
    ASSERT_EQ(look()->devices, 2U);
    const zelk_sysfs_device own = device_at(0);
    EXPECT_EQ(own.open.failed, 0);
    EXPECT_EQ(own.held_here, 1);
    EXPECT_EQ(own.busy, 0);

    const zelk_sysfs_device busy = device_at(1);
    EXPECT_EQ(busy.busy, 1);
    EXPECT_EQ(busy.held_here, 0);
    EXPECT_EQ(busy.holder_pid, other.pid());
    EXPECT_STREQ(busy.open.problem, "resource2: in use by another program");
    EXPECT_STREQ(busy.open.fix,
                 "end the program that holds the board; one program at a time drives a board");
}

TEST_F(provider_view, says_what_its_own_statuses_mean_and_no_others) {
    char text[ZELK_SYSFS_TEXT_SIZE];
    EXPECT_EQ(zelk_sysfs_status_text(status_for(sysfs_busy), text, sizeof text), 1);
    EXPECT_STREQ(text, "in use by another program");
    EXPECT_EQ(zelk_sysfs_status_text(status_for(sysfs_root_unreadable), text, sizeof text), 1);
    EXPECT_STREQ(text, "cannot be listed");
    // The base itself and the number one past the last failure test both edges of the range that
    // has texts.
    for (const uint32_t status :
         {SDK_SUCCESS, SYSFS_STATUS_BASE, SYSFS_STATUS_BASE + LAST_SYSFS_FAILURE + 1, 0U}) {
        EXPECT_EQ(zelk_sysfs_status_text(status, text, sizeof text), 0) << status;
    }
    EXPECT_EQ(zelk_sysfs_status_text(status_for(sysfs_busy), nullptr, 16), 0);
}

TEST_F(provider_view, refuses_a_record_of_another_size) {
    tree.add(counter_board("0000:04:00.0", 0xD000));
    zelk_sysfs_bus bus{};
    EXPECT_EQ(zelk_sysfs_look(&bus, sizeof bus - 1), 0);
    EXPECT_EQ(zelk_sysfs_look(nullptr, sizeof bus), 0);
    // This look has to succeed first: with a device at position 0, the refusals below can only
    // come from the size or the null pointer.
    ASSERT_EQ(zelk_sysfs_look(&bus, sizeof bus), 1);
    zelk_sysfs_device device{};
    EXPECT_EQ(zelk_sysfs_device_at(0, &device, sizeof device + 8), 0);
    EXPECT_EQ(zelk_sysfs_device_at(0, nullptr, sizeof device), 0);
    EXPECT_EQ(zelk_sysfs_device_at(0, &device, sizeof device), 1);
}

} // namespace
