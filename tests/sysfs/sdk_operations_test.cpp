// SPDX-License-Identifier: MIT
// The six operations over trees built in a temporary folder: what is listed and in what
// order, configuration reads, opening, and one-byte port accesses at their file offsets.
#include "board_holder.h"
#include "child_process.h"
#include "sysfs_fixture.h"
#include "unprivileged.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iterator>

using ::testing::ElementsAre;

namespace {

constexpr uint16_t BASE = 0xE000;

// Differs from a counter board in its vendor and device numbers and its window base, so when it is
// missing from a listing, its identity is the reason.
tree_device other_vendor(const std::string &name) {
    tree_device device = counter_board(name, 0x1000);
    device.vendor_id = 0x8086;
    device.device_id = 0x1237;
    return device;
}

// Keeps the bridge maker's vendor number and changes the device number, which separates what is
// listed from what count_bridges counts.
tree_device plx_device(const std::string &name, uint16_t device_id) {
    tree_device device = counter_board(name, 0x2000);
    device.device_id = device_id;
    return device;
}

class enumeration : public sysfs_test {};

// Of the nine devices, two belong to another vendor and two have an unusable config file, which
// leaves five. The expected order also shows numeric sorting of domains, with ffff ahead of 10000.
TEST_F(enumeration, lists_the_bridge_makers_devices_in_ascending_address_order) {
    // Created out of order; folder order is whatever the file system gives.
    tree.add(counter_board("0000:05:01.0", 0xE000));
    tree.add(other_vendor("0000:00:00.0"));
    tree.add(counter_board("10000:00:00.0", 0xE100));
    tree.add(plx_device("0000:03:00.0", 0x9030));
    tree.add(counter_board("ffff:00:00.0", 0xE200));
    tree.add(counter_board("0000:05:00.1", 0xE300));
    tree.add(other_vendor("0000:06:00.0"));
    tree.add_stray_entry("not-a-device");
    tree.add(counter_board("0000:00:1f.0", 0xE400));
    tree.remove_file("0000:00:1f.0", "config"); // unreadable: not listed
    tree.add(counter_board("0000:00:1f.1", 0xE500));
    // These two bytes are the vendor number 0x10B5 in little-endian order, so the vendor would
    // match, but the file ends before the device number and the device is left out.
    tree.write_file("0000:00:1f.1", "config", std::string("\xB5\x10", 2)); // short

    EXPECT_THAT(listed_names(), ElementsAre("0000:03:00.0", "0000:05:00.1", "0000:05:01.0",
                                            "ffff:00:00.0", "10000:00:00.0"));
    // One less than the names above: the 0x9030 device is listed but is not counted as a bridge of
    // the counter board's kind.
    EXPECT_EQ(count_bridges(), 4U);
}

TEST_F(enumeration, a_per_index_search_fills_in_the_devices_ids_and_folded_numbers) {
    tree.add(plx_device("0000:03:00.0", 0x9030));
    tree.add(counter_board("0001:02:1f.5", BASE));
    // The count comes first because it takes the list that the searches by index then walk.
    ASSERT_EQ(count(any_device_location()), 2U);

    const std::optional<device_location> first = find(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->vendor_id, 0x10B5U);
    EXPECT_EQ(first->device_id, 0x9030U);
    EXPECT_EQ(first->bus_number, 0x03U);
    EXPECT_EQ(first->slot_number, 0x00U);

    const std::optional<device_location> second = find(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->device_id, 0x9050U);
    EXPECT_EQ(second->bus_number, 0x102U);              // domain 1, bus 2
    // 5 * 32 + 0x1F = 0xBF, so the function sits above the five device bits.
    EXPECT_EQ(second->slot_number, (5U << 5U) | 0x1FU); // function 5, device 0x1f

    EXPECT_FALSE(find(2)) << "past the last listed device";
}

// A field left at its wildcard matches any device, and a field that is set must be equal. Each
// record below starts with wildcards and sets a single field.
TEST_F(enumeration, searches_count_and_name_only_devices_that_match_the_record) {
    tree.add(counter_board("0000:01:00.0", BASE));
    tree.add(plx_device("0000:02:00.0", 0x9030));
    tree.add(counter_board("0000:02:01.0", 0xE100));
    tree.add(counter_board("0000:03:00.0", 0xE200));

    device_location on_bus_2 = any_device_location();
    on_bus_2.bus_number = 2;
    EXPECT_EQ(count(on_bus_2), 2U);
    // The index counts matching devices, not places in the whole list: 0000:02:01.0 is third
    // overall but has index 1 among those on bus 2.
    const std::optional<device_location> second_on_bus_2 = find(1, on_bus_2);
    ASSERT_TRUE(second_on_bus_2);
    EXPECT_EQ(second_on_bus_2->slot_number, 1U);
    EXPECT_FALSE(find(2, on_bus_2));

    device_location the_9030 = any_device_location();
    the_9030.device_id = 0x9030;
    EXPECT_EQ(count(the_9030), 1U);

    // All other fields are wildcards here, so the filled-in serial number alone must keep every
    // device from matching.
    device_location serial = any_device_location();
    std::snprintf(serial.serial_number, sizeof serial.serial_number, "pci9050-0");
    EXPECT_EQ(count(serial), 0U) << "no device here has a serial number";
}

// A walk by index would skip or repeat devices if the list could change between two calls. The
// list is therefore fixed at the last count, and a device that arrives later appears only after
// the next one.
TEST_F(enumeration, per_index_searches_use_the_list_the_last_count_took) {
    tree.add(counter_board("0000:05:00.0", BASE));
    ASSERT_EQ(count_bridges(), 1U);
    tree.add(counter_board("0000:01:00.0", 0xE100)); // arrives during the walk

    std::optional<device_location> first = find(0);
    ASSERT_TRUE(first);
    // The new device on bus 1 would sort first, so bus 5 at index 0 shows that the folder was not
    // read again.
    EXPECT_EQ(first->bus_number, 5U);

    ASSERT_EQ(count_bridges(), 2U);
    first = find(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bus_number, 1U);
}

TEST_F(enumeration, an_empty_folder_lists_nothing_and_a_missing_one_fails) {
    EXPECT_EQ(count_bridges(), 0U);
    EXPECT_FALSE(find(0));

    // The tree's destructor unsets the variable, so this override does not reach the next test.
    setenv("ZELK_SYSFS_ROOT", (tree.root() + "/absent").c_str(), 1);
    device_location location = any_device_location();
    uint32_t request = SDK_COUNT_REQUEST;
    EXPECT_EQ(PlxPciDeviceFind(&location, &request), status_for(sysfs_root_unreadable));
    // A failed count leaves the request as it was, so a caller has to look at the status before
    // taking the number as a count.
    EXPECT_EQ(request, SDK_COUNT_REQUEST);
    EXPECT_EQ(PlxPciDeviceFind(nullptr, &request), status_for(sysfs_bad_argument));
    EXPECT_EQ(PlxPciDeviceFind(&location, nullptr), status_for(sysfs_bad_argument));
}

class config_reads : public sysfs_test {};

TEST_F(config_reads, read_four_bytes_little_endian_at_the_offset) {
    tree_device board = counter_board("0001:02:03.1", 0xD0A0);
    board.subsystem_register = 0x24961234;
    tree.add(board);
    // The bytes are set one by one instead of through the tree's own helper, so the expected byte
    // order does not depend on the code that builds trees.
    std::string config(256, '\0');
    config[0] = '\xB5';
    config[1] = '\x10';
    config[0x18] = '\xA1';
    config[0x19] = '\xD0';
    config[0x2C] = '\x34';
    config[0x2D] = '\x12';
    config[0x2E] = '\x96';
    config[0x2F] = '\x24';
    tree.write_file(board.name, "config", config);

    sdk_status status = 0;
    // Bus 0x102 stands for domain 1 and bus 2, and slot 1 * 32 + 3 = 0x23 for function 1 of device
    // 3. The bytes 34 12 96 24 read as 0x24961234.
    EXPECT_EQ(PlxPciConfigRegisterRead(0x102, (1U << 5U) | 3U, 0x2C, &status), 0x24961234U);
    EXPECT_EQ(status, SDK_SUCCESS);
    // The two upper bytes of this register are zero in the file, so the value is 0x0000D0A1.
    EXPECT_EQ(PlxPciConfigRegisterRead(0x102, (1U << 5U) | 3U, 0x18, &status), 0xD0A1U);
    EXPECT_EQ(status, SDK_SUCCESS);
}

// 64 bytes end at offset 0x3F. The register at 0x2C ends at 0x2F and so can be read without
// privileges.
TEST_F(config_reads, the_unprivileged_64_bytes_hold_both_registers) {
    tree_device board = counter_board("0000:04:00.0", BASE);
    board.config_size = 64;
    tree.add(board);
    sdk_status status = 0;
    EXPECT_EQ(PlxPciConfigRegisterRead(4, 0, 0x2C, &status), board.subsystem_register);
    EXPECT_EQ(status, SDK_SUCCESS);
    EXPECT_EQ(PlxPciConfigRegisterRead(4, 0, 0x18, &status), board.bar2_register);
    EXPECT_EQ(status, SDK_SUCCESS);
    EXPECT_EQ(PlxPciConfigRegisterRead(4, 0, 0x40, &status), 0U);
    EXPECT_EQ(status, status_for(sysfs_short_read));
    // This read needs offsets 0x3E to 0x41 and only two of them exist. It returns 0 with a failure
    // status, not a value made of the two bytes that were there.
    EXPECT_EQ(PlxPciConfigRegisterRead(4, 0, 0x3E, &status), 0U) << "straddles the end";
    EXPECT_EQ(status, status_for(sysfs_short_read));
}

TEST_F(config_reads, fail_for_a_device_or_file_that_is_not_there) {
    tree.add(counter_board("0000:04:00.0", BASE));
    tree.remove_file("0000:04:00.0", "config");
    // A value of 0 is also a possible register value, so each row checks the status as well; the
    // status is what tells why a read failed.
    struct read_case {
        uint32_t bus;
        uint32_t slot;
        sysfs_failure failure;
    };
    const read_case cases[] = {
        {4, 0, sysfs_file_missing},       // config file gone
        {4, 1, sysfs_file_missing},       // no such device folder
        {SDK_ANY, 0, sysfs_bad_argument}, // names no single device
        {4, SDK_ANY, sysfs_bad_argument},
    };
    for (const read_case &entry : cases) {
        sdk_status status = 0;
        EXPECT_EQ(PlxPciConfigRegisterRead(entry.bus, entry.slot, 0x2C, &status), 0U);
        EXPECT_EQ(status, status_for(entry.failure)) << entry.bus << ":" << entry.slot;
    }
    // The status pointer is optional, and a failing read without one still returns 0.
    EXPECT_EQ(PlxPciConfigRegisterRead(4, 0, 0x2C, nullptr), 0U);
}

class port_access : public sysfs_test {};

// The handle's window start is subtracted from the port to get the file offset: port 0xE005 in a
// window from 0xE000 is byte 5 of resource2.
TEST_F(port_access, lands_at_port_minus_window_start) {
    tree.add(counter_board("0000:04:00.0", BASE));
    const sdk_handle handle = open_named("0000:04:00.0");
    tree.set_window_byte("0000:04:00.0", 5, 0xA5);

    // All bits start set, so the check for 0xA5 also shows that the read clears the upper 24 bits
    // and does not just store one byte.
    uint32_t value = 0xFFFFFFFF;
    EXPECT_EQ(PlxIoPortRead(handle, BASE + 5, SDK_ACCESS_8BIT, &value), SDK_SUCCESS);
    EXPECT_EQ(value, 0xA5U);

    uint32_t byte = 0x1234; // only the low 8 bits go out
    // Offset 15 is the last port of the window and offset 0, written next, the first, so both
    // inclusive ends are covered.
    EXPECT_EQ(PlxIoPortWrite(handle, BASE + 15, SDK_ACCESS_8BIT, &byte), SDK_SUCCESS);
    byte = 0x07;
    EXPECT_EQ(PlxIoPortWrite(handle, BASE, SDK_ACCESS_8BIT, &byte), SDK_SUCCESS);
    std::vector<uint8_t> expected(16, 0);
    expected[0] = 0x07;
    expected[5] = 0xA5;
    expected[15] = 0x34;
    // Comparing all 16 bytes also shows that no access spilled into a neighbouring port.
    EXPECT_EQ(tree.window("0000:04:00.0"), expected);
}

// Port 0xD003 lies outside the first window, 0xE000 to 0xE00F, and at offset 3 of the second. The
// same request is refused or carried out depending only on the handle.
TEST_F(port_access, each_handle_reaches_only_its_own_devices_window) {
    tree.add(counter_board("0000:04:00.0", 0xE000));
    tree.add(counter_board("0000:05:00.0", 0xD000));
    const sdk_handle first = open_named("0000:04:00.0");
    const sdk_handle second = open_named("0000:05:00.0");
    ASSERT_NE(first, second);

    uint32_t byte = 0x5A;
    EXPECT_EQ(PlxIoPortWrite(first, 0xD003, SDK_ACCESS_8BIT, &byte),
              status_for(sysfs_outside_window));
    EXPECT_EQ(PlxIoPortWrite(second, 0xD003, SDK_ACCESS_8BIT, &byte), SDK_SUCCESS);
    EXPECT_EQ(tree.window("0000:04:00.0"), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(tree.window("0000:05:00.0")[3], 0x5A);
}

TEST_F(port_access, refused_accesses_fail_and_touch_nothing) {
    tree.add(counter_board("0000:04:00.0", BASE));
    const sdk_handle handle = open_named("0000:04:00.0");
    // This second handle is opened and closed at once, so the table below has a number that was
    // once valid while the first handle stays open.
    const sdk_handle closed = open_named("0000:04:00.0");
    ASSERT_EQ(PlxPciDeviceClose(closed), SDK_SUCCESS);
    // The bytes become 0x10 to 0x1F, all different and none equal to 0xEE, the low byte that the
    // writes below offer. A stray write at any offset would therefore change the comparison at the
    // end.
    for (uint32_t offset = 0; offset < 16; ++offset) {
        tree.set_window_byte("0000:04:00.0", offset, static_cast<uint8_t>(0x10 + offset));
    }
    const std::vector<uint8_t> before = tree.window("0000:04:00.0");

    struct access_case {
        const char *what;
        sdk_handle handle;
        uint32_t port;
        uint32_t size;
        sysfs_failure failure;
    };
    // Each row breaks one condition and keeps the others valid, so its failure has a single cause.
    // The made-up handle has the same low eight bits as the open one, so a lookup by those bits
    // alone would wrongly accept it.
    const access_case cases[] = {
        {"below the window", handle, BASE - 1, SDK_ACCESS_8BIT, sysfs_outside_window},
        {"above the window", handle, BASE + 16, SDK_ACCESS_8BIT, sysfs_outside_window},
        {"far above", handle, 0xFFFFFFFF, SDK_ACCESS_8BIT, sysfs_outside_window},
        {"16-bit access", handle, BASE, 1, sysfs_access_size},
        {"32-bit access", handle, BASE, 2, sysfs_access_size},
        {"handle 0", 0, BASE, SDK_ACCESS_8BIT, sysfs_not_open},
        {"closed handle", closed, BASE, SDK_ACCESS_8BIT, sysfs_not_open},
        {"made-up handle", handle + 0x100, BASE, SDK_ACCESS_8BIT, sysfs_not_open},
        {"past the table", 0xFF, BASE, SDK_ACCESS_8BIT, sysfs_not_open},
    };
    for (const access_case &entry : cases) {
        SCOPED_TRACE(entry.what);
        uint32_t value = 0xC0FFEE;
        EXPECT_EQ(PlxIoPortRead(entry.handle, entry.port, entry.size, &value),
                  status_for(entry.failure));
        // A refused read must leave the caller's variable alone; the write that follows also uses
        // this unchanged value.
        EXPECT_EQ(value, 0xC0FFEEU);
        EXPECT_EQ(PlxIoPortWrite(entry.handle, entry.port, entry.size, &value),
                  status_for(entry.failure));
    }
    // Handle, port and size are all valid in these two calls, which leaves the null pointer as the
    // only reason to fail.
    EXPECT_EQ(PlxIoPortRead(handle, BASE, SDK_ACCESS_8BIT, nullptr),
              status_for(sysfs_bad_argument));
    EXPECT_EQ(PlxIoPortWrite(handle, BASE, SDK_ACCESS_8BIT, nullptr),
              status_for(sysfs_bad_argument));
    EXPECT_EQ(tree.window("0000:04:00.0"), before);
}

// The resource line promises 16 ports but the file holds 4 bytes. Offset 3 is the last byte
// present; offset 4 is still inside the window, so the failure is a short read and not a port
// outside the window.
TEST_F(port_access, a_window_file_shorter_than_the_window_fails_the_read_past_its_end) {
    tree.add(counter_board("0000:04:00.0", BASE));
    tree.write_file("0000:04:00.0", "resource2", std::string(4, '\x42'));
    const sdk_handle handle = open_named("0000:04:00.0");
    uint32_t value = 0;
    EXPECT_EQ(PlxIoPortRead(handle, BASE + 3, SDK_ACCESS_8BIT, &value), SDK_SUCCESS);
    EXPECT_EQ(value, 0x42U);
    EXPECT_EQ(PlxIoPortRead(handle, BASE + 4, SDK_ACCESS_8BIT, &value),
              status_for(sysfs_short_read));
}

class opening : public sysfs_test {};

TEST_F(opening, a_closed_handle_stays_closed_when_its_entry_is_taken_again) {
    tree.add(counter_board("0000:04:00.0", BASE));
    // Counts are compared with this starting value, so the checks hold whatever was open before.
    const uint32_t open_before = open_device_count();
    const sdk_handle first = open_named("0000:04:00.0");
    EXPECT_NE(first, 0U);
    EXPECT_EQ(open_device_count(), open_before + 1);
    EXPECT_EQ(PlxPciDeviceClose(first), SDK_SUCCESS);
    EXPECT_EQ(open_device_count(), open_before);
    // Closing twice is reported as not open and has no effect on other entries.
    EXPECT_EQ(PlxPciDeviceClose(first), status_for(sysfs_not_open));

    const sdk_handle again = open_named("0000:04:00.0");
    // Handle numbers must differ between uses of an entry. If the second open returned the old
    // number, a caller still holding the closed handle would reach a device it no longer owns.
    EXPECT_NE(again, first);
    uint32_t value = 0;
    EXPECT_EQ(PlxIoPortRead(first, BASE, SDK_ACCESS_8BIT, &value), status_for(sysfs_not_open));
    EXPECT_EQ(PlxIoPortRead(again, BASE, SDK_ACCESS_8BIT, &value), SDK_SUCCESS);
}

TEST_F(opening, the_table_of_open_devices_has_a_fixed_size) {
    tree.add(counter_board("0000:04:00.0", BASE));
    // A handle left open before this point would fill the table early and make the loop below fail
    // for the wrong reason.
    ASSERT_EQ(open_device_count(), 0U);
    std::vector<sdk_handle> handles;
    for (uint32_t opened = 0; opened < MOST_OPEN_DEVICES; ++opened) {
        handles.push_back(open_named("0000:04:00.0"));
    }
    sdk_handle handle = 0;
    EXPECT_EQ(open_status("0000:04:00.0", &handle), status_for(sysfs_open_table_full));
    EXPECT_EQ(open_device_count(), MOST_OPEN_DEVICES);
    // An entry from within the table is freed rather than the last one, so the next open has to
    // find the gap.
    ASSERT_EQ(PlxPciDeviceClose(handles[3]), SDK_SUCCESS);
    EXPECT_EQ(open_status("0000:04:00.0", &handle), SDK_SUCCESS);
}

// Every device is sound when it is listed and is broken only afterwards. The search therefore
// succeeds, and the open has to notice the fault by reading the files again.
TEST_F(opening, fails_with_a_reason_for_each_broken_device) {
    struct broken_case {
        const char *what;
        // A plain function pointer is enough because the lambdas below capture nothing; one with a
        // capture would not convert to it.
        void (*breakage)(const pci_tree &tree, const std::string &name);
        sysfs_failure failure;
    };
    const broken_case cases[] = {
        {"resource missing",
         [](const pci_tree &t, const std::string &n) { t.remove_file(n, "resource"); },
         sysfs_file_missing},
        {"resource with two lines",
         [](const pci_tree &t, const std::string &n) {
             t.write_file(n, "resource", "0x0 0x0 0x0\n0x0 0x0 0x0\n");
         },
         sysfs_malformed_resource},
        {"memory window",
         [](const pci_tree &t, const std::string &n) {
             t.write_file(n, "resource", resource_text(0xFEB00000, 0xFEB0007F, 0x40200));
         },
         sysfs_not_io_window},
        {"window unassigned",
         [](const pci_tree &t, const std::string &n) {
             t.write_file(n, "resource", resource_text(0, 0xF, 0x20040101));
         },
         sysfs_window_unassigned},
        {"resource2 missing",
         [](const pci_tree &t, const std::string &n) { t.remove_file(n, "resource2"); },
         sysfs_file_missing},
        {"config gone since the listing",
         [](const pci_tree &t, const std::string &n) { t.remove_file(n, "config"); },
         sysfs_file_missing},
        {"another vendor's device since the listing",
         [](const pci_tree &t, const std::string &n) {
             // In little-endian order these bytes are vendor 0x8086 and device 0x1237, as if
             // another card had taken the address since the listing.
             t.write_file(n, "config", std::string("\x86\x80\x37\x12", 4));
         },
         sysfs_not_listed},
    };
    for (size_t index = 0; index < std::size(cases); ++index) {
        const broken_case &entry = cases[index];
        SCOPED_TRACE(entry.what);
        // The index becomes the device number, giving 0000:04:00.0, 0000:04:01.0 and so on. With
        // one digit for the index the name stays valid for up to ten cases.
        const std::string name = "0000:04:0" + std::to_string(index) + ".0";
        tree.add(counter_board(name, BASE));
        // The earlier devices are repaired by now and the new one sorts last, so the count is
        // index + 1 and the search at index finds the device of this round.
        ASSERT_EQ(count(any_device_location()), index + 1);
        std::optional<device_location> found = find(static_cast<uint32_t>(index));
        ASSERT_TRUE(found);
        entry.breakage(tree, name);
        sdk_handle handle = 0;
        EXPECT_EQ(PlxPciDeviceOpen(&*found, &handle), status_for(entry.failure));
        // An open that fails partway must give its table entry back; otherwise the failures would
        // add up over the rounds.
        EXPECT_EQ(open_device_count(), 0U);
        tree.add(counter_board(name, BASE)); // repaired, so later indices stay as counted
    }
}

TEST_F(opening, needs_a_listed_device_and_both_pointers) {
    tree.add(counter_board("0000:04:00.0", BASE));
    tree.add(other_vendor("0000:00:00.0"));
    ASSERT_EQ(count(any_device_location()), 1U);
    // These numbers are exactly the address of the other vendor's device. Its folder exists, but
    // only listed devices may be opened, so the record is refused.
    device_location chipset = any_device_location();
    chipset.bus_number = 0;
    chipset.slot_number = 0;
    sdk_handle handle = 0;
    EXPECT_EQ(PlxPciDeviceOpen(&chipset, &handle), status_for(sysfs_not_listed));
    EXPECT_EQ(PlxPciDeviceOpen(nullptr, &handle), status_for(sysfs_bad_argument));
    device_location board = any_device_location();
    EXPECT_EQ(PlxPciDeviceOpen(&board, nullptr), status_for(sysfs_bad_argument));
    EXPECT_EQ(open_device_count(), 0U);
}

// Listing and configuration reads do not need resource2, so a user without rights to it can still
// see the board, and only the open fails.
TEST_F(opening, without_permission_on_resource2_fails_after_discovery_read_everything) {
    tree.add(counter_board("0000:04:00.0", BASE));
    // Mode 0 does not stop root, so the steps run through run_unprivileged; otherwise the open
    // would succeed when the tests run as root.
    chmod(tree.path("0000:04:00.0", "resource2").c_str(), 0);
    // Each step adds a few words to one string, so the single comparison at the end shows how far
    // the sequence got and which step went wrong.
    const std::string seen = run_unprivileged([] {
        std::string result;
        device_location location = any_device_location();
        uint32_t request = SDK_COUNT_REQUEST;
        result += PlxPciDeviceFind(&location, &request) == SDK_SUCCESS
                      ? "counted " + std::to_string(request)
                      : "count failed";
        // Request 0 asks for the first match instead of a count. This call also fills in the
        // location, which the open below needs to name one device.
        request = 0;
        result += PlxPciDeviceFind(&location, &request) == SDK_SUCCESS ? ", found" : ", not found";
        sdk_status status = 0;
        const uint32_t subsystem = PlxPciConfigRegisterRead(4, 0, 0x2C, &status);
        result += status == SDK_SUCCESS && subsystem == 0x249610B5 ? ", read" : ", not read";
        sdk_handle handle = 0;
        const sdk_status opened = PlxPciDeviceOpen(&location, &handle);
        result += opened == status_for(sysfs_permission_denied)
                      ? ", permission denied"
                      : ", open " + std::to_string(opened);
        return result;
    });
    EXPECT_EQ(seen, "counted 1, found, read, permission denied");
}

class ownership : public sysfs_test {};

// A second open of the same board must not meet the lock of the first as if another program held
// it. Both handles use one descriptor, and the descriptor and its lock last until the final close.
TEST_F(ownership, opens_of_one_board_in_one_process_share_a_descriptor_and_its_lock) {
    tree.add(counter_board("0000:04:00.0", BASE));
    const sdk_handle first = open_named("0000:04:00.0");
    const sdk_handle second = open_named("0000:04:00.0");
    EXPECT_NE(first, second);
    EXPECT_EQ(open_device_count(), 2U);
    // Two devices are open but only one descriptor: the first number counts handles, the second
    // the files behind them.
    EXPECT_EQ(open_descriptor_count(), 1U);

    ASSERT_EQ(PlxPciDeviceClose(first), SDK_SUCCESS);
    uint32_t value = 0;
    EXPECT_EQ(PlxIoPortRead(second, BASE, SDK_ACCESS_8BIT, &value), SDK_SUCCESS)
        << "the descriptor outlives the first handle";
    // The temporary holder tries to take the board and is refused, which shows that the second
    // handle still keeps the lock.
    EXPECT_FALSE(board_holder(tree.path("0000:04:00.0", "resource2")).held())
        << "the lock outlives it too";

    ASSERT_EQ(PlxPciDeviceClose(second), SDK_SUCCESS);
    EXPECT_EQ(open_descriptor_count(), 0U);
    // The same attempt now succeeds. The holder is a temporary, so it is gone again at the end of
    // the statement.
    EXPECT_TRUE(board_holder(tree.path("0000:04:00.0", "resource2")).held())
        << "the last close ends the lock";
}

TEST_F(ownership, a_board_another_process_holds_fails_to_open_as_busy_until_it_lets_go) {
    tree.add(counter_board("0000:04:00.0", BASE));
    // The second board is there to show that a refusal concerns one board and does not spread to
    // the rest.
    tree.add(counter_board("0000:05:00.0", BASE + 0x100));
    {
        // The holder lives until the end of this block, and the open after the block relies on it
        // having let go by then.
        const board_holder other(tree.path("0000:04:00.0", "resource2"));
        ASSERT_TRUE(other.held());
        sdk_handle handle = 0;
        EXPECT_EQ(open_status("0000:04:00.0", &handle), status_for(sysfs_busy));
        // A descriptor kept after the refusal would stay behind with no handle through which to
        // close it.
        EXPECT_EQ(open_descriptor_count(), 0U) << "a refused open keeps no descriptor";
        EXPECT_EQ(open_status("0000:05:00.0", &handle), SDK_SUCCESS) << "only that board is held";
    }
    EXPECT_NE(open_named("0000:04:00.0"), 0U);
}

// A program started with its standard streams closed (a daemon, `zelk boards >&-`) must never
// get a board as descriptor 0, 1 or 2, or its next printf would land in the board's registers;
// nor may a program it starts inherit the board.
TEST_F(ownership, a_boards_descriptor_lies_above_the_standard_streams_and_closes_on_exec) {
    tree.add(counter_board("0000:04:00.0", BASE));
    const std::string seen = run_in_child([this] {
        for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
            (void)close(stream);
        }
        sdk_handle handle = 0;
        if (open_status("0000:04:00.0", &handle) != SDK_SUCCESS) {
            return std::string("the board does not open");
        }
        const int descriptor = find_open_device(handle)->descriptor;
        const bool close_on_exec = (fcntl(descriptor, F_GETFD) & FD_CLOEXEC) != 0;
        return "descriptor " +
               (descriptor > STDERR_FILENO ? "above the streams" : std::to_string(descriptor)) +
               (close_on_exec ? ", close-on-exec" : ", inherited by exec");
    });
    EXPECT_EQ(seen, "descriptor above the streams, close-on-exec");
}

std::string status_name(sdk_status status) {
    if (status == SDK_SUCCESS) {
        return "success";
    }
    for (const sysfs_failure failure : {sysfs_not_open, sysfs_busy}) {
        if (status == status_for(failure)) {
            return failure == sysfs_not_open ? "not open" : "busy";
        }
    }
    return "status " + std::to_string(status);
}

// The child of a fork without exec (a worker pool, Python's multiprocessing) neither holds nor
// reaches the boards its parent opened: its copies of their descriptors are closed at the fork,
// the parent's handles name nothing in it, and its own open finds the board busy, for the parent
// still holds it. The parent's handle and lock are untouched.
TEST_F(ownership, a_forked_child_holds_none_of_its_parents_boards) {
    tree.add(counter_board("0000:04:00.0", BASE));
    const sdk_handle parents = open_named("0000:04:00.0");
    const std::string seen = run_in_child([this, parents] {
        uint32_t value = 0;
        const sdk_status read = PlxIoPortRead(parents, BASE, SDK_ACCESS_8BIT, &value);
        std::string facts = std::to_string(open_device_count()) + " devices, " +
                            std::to_string(open_descriptor_count()) + " descriptors, " +
                            std::to_string(tree.files_open_here()) + " files of the tree open" +
                            "; the parent's handle: " + status_name(read);
        sdk_handle own = 0;
        return facts + "; its own open: " + status_name(open_status("0000:04:00.0", &own));
    });
    EXPECT_EQ(seen, "0 devices, 0 descriptors, 0 files of the tree open; the parent's handle: not "
                    "open; its own open: busy");
    uint32_t value = 0;
    EXPECT_EQ(PlxIoPortRead(parents, BASE, SDK_ACCESS_8BIT, &value), SDK_SUCCESS);
    EXPECT_EQ(tree.files_open_here(), 1U);
    EXPECT_FALSE(board_holder(tree.path("0000:04:00.0", "resource2")).held())
        << "the parent still holds the board";
}

// Each sysfs attribute is a regular file; anything else in its place is refused at once (a FIFO
// would block an open or a read for ever) and the other boards stay usable.
TEST_F(ownership, a_file_that_is_not_regular_is_refused_without_waiting) {
    struct hostile_case {
        const char *file;
        const char *what;
    };
    // The config row has only the FIFO, as that file is already needed for listing. A value of
    // `what` other than fifo or folder is used as the target of a symbolic link.
    const hostile_case cases[] = {
        {"resource2", "fifo"}, {"resource2", "folder"}, {"resource2", "/dev/zero"},
        {"resource", "fifo"},  {"resource", "folder"},  {"config", "fifo"},
    };
    tree.add(counter_board("0000:04:00.0", BASE));
    for (const hostile_case &entry : cases) {
        SCOPED_TRACE(std::string(entry.file) + " as " + entry.what);
        const std::string path = tree.path("0000:04:00.0", entry.file);
        const std::string what = entry.what;
        // The regular file has to go first, since mkfifo, mkdir and symlink all fail when the name
        // exists.
        std::filesystem::remove(path);
        ASSERT_EQ(what == "fifo"     ? mkfifo(path.c_str(), 0600)
                  : what == "folder" ? mkdir(path.c_str(), 0700)
                                     : symlink(entry.what, path.c_str()),
                  0);
        // Without a readable config the device has no identity and is not listed, so there is
        // nothing to open. With a bad resource or resource2 it is still listed, and the open
        // reports the fault.
        const bool identity_unreadable = std::string(entry.file) == "config";
        EXPECT_EQ(count(any_device_location()), identity_unreadable ? 0U : 1U);
        if (!identity_unreadable) {
            sdk_handle handle = 0;
            EXPECT_EQ(open_status("0000:04:00.0", &handle), status_for(sysfs_not_regular));
        }
        EXPECT_EQ(open_descriptor_count(), 0U);
        // This must come before the device is added again: writing through a leftover FIFO would
        // wait for a reader, and a leftover link would send the write to its target. remove_all
        // deletes the link itself, not what it points to, and also handles the folder.
        std::filesystem::remove_all(path);
        tree.add(counter_board("0000:04:00.0", BASE));
    }
}

} // namespace
