// SPDX-License-Identifier: MIT
// The pure parts of the backend: folder names, the SDK's bus and slot numbers, resource lines,
// the lockdown file.
#include "sysfs/board_lock.h"
#include "sysfs/io_window.h"
#include "sysfs/pci_address.h"
#include "sysfs/sysfs_diagnosis.h"

#include "pci_tree.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include <iterator>
#include <string>

namespace {

// Each field is tried at its limit and just past it. The highest accepted domain is 0xFFFFFE: with
// bus 0xff, domain 0xffffff would fold to 0xFFFFFFFF. The other refused rows each break one rule
// of width, case, separators or length, so a looser parser fails on a named row.
TEST(pci_address_names, only_the_kernels_own_form_parses) {
    struct name_case {
        const char *name;
        bool parses;
        pci_address address;
    };
    const name_case cases[] = {
        {"0000:03:00.0", true, {0, 3, 0, 0}},
        {"0000:ff:1f.7", true, {0, 0xFF, 0x1F, 7}},
        {"10000:e1:0a.3", true, {0x10000, 0xE1, 0x0A, 3}},
        {"fffffe:00:00.0", true, {0xFFFFFE, 0, 0, 0}},
        {"ffffff:00:00.0", false, {}}, // its bus numbers could fold to SDK_ANY
        {"0000:03:20.0", false, {}},   // device numbers end at 0x1f
        {"0000:03:00.8", false, {}},   // function numbers end at 7
        {"0000:0A:00.0", false, {}},   // the kernel writes lower case
        {"000:03:00.0", false, {}},
        {"00000:03:00.0", false, {}},
        {"0000:3:00.0", false, {}},
        {"0000:03:00.0 ", false, {}},
        {"0000:03:00.", false, {}},
        {"0000:03:00", false, {}},
        {"0000-03-00.0", false, {}},
        {".", false, {}},
        {"", false, {}},
    };
    for (const name_case &entry : cases) {
        SCOPED_TRACE(entry.name);
        // No accepted row contains a 9, so a field that a successful parse leaves unwritten shows
        // up in the comparison below.
        pci_address address{9, 9, 9, 9};
        ASSERT_EQ(parse_pci_address(entry.name, &address), entry.parses);
        // What a refused parse leaves in the address is not pinned down here; callers have only
        // the return value to go by.
        if (entry.parses) {
            EXPECT_TRUE(same_address(address, entry.address));
        }
    }
}

// The bus number is domain * 256 + bus, so domain 1 and bus 2 give 0x102. The slot number is
// function * 32 + device, so function 7 and device 0x1f give 0xE0 + 0x1F = 0xFF.
TEST(pci_address_names, sdk_numbers_fold_domain_into_bus_and_function_into_slot) {
    pci_address address{};
    ASSERT_TRUE(parse_pci_address("0000:05:0c.0", &address));
    EXPECT_EQ(sdk_bus_number(address), 0x05U); // the usual case reads as plain bus and device
    EXPECT_EQ(sdk_slot_number(address), 0x0CU);

    ASSERT_TRUE(parse_pci_address("0001:02:1f.7", &address));
    EXPECT_EQ(sdk_bus_number(address), 0x102U);
    EXPECT_EQ(sdk_slot_number(address), 0xFFU);

    // The way back must split the numbers at the same bits, otherwise a device found by a search
    // could not be located again by its folder name.
    pci_address back{};
    ASSERT_TRUE(address_of_sdk_numbers(0x102, 0xFF, &back));
    char name[PCI_ADDRESS_NAME_SIZE];
    ASSERT_TRUE(format_pci_address(back, name, sizeof name));
    EXPECT_STREQ(name, "0001:02:1f.7");

    // A wildcard in either number names no single device. 0x100 is one past 0xFF, the largest slot
    // number that three function bits and five device bits can form.
    EXPECT_FALSE(address_of_sdk_numbers(SDK_ANY, 0, &back));
    EXPECT_FALSE(address_of_sdk_numbers(0, SDK_ANY, &back));
    EXPECT_FALSE(address_of_sdk_numbers(0, 0x100, &back));
}

// The last pair is what tells numeric order from text order: as text "10000" sorts before "ffff",
// as a number 0x10000 comes after 0xffff.
TEST(pci_address_names, order_is_numeric_domain_bus_device_function) {
    const char *ascending[] = {"0000:00:00.0", "0000:00:00.1", "0000:00:01.0",
                               "0000:01:00.0", "ffff:00:00.0", "10000:00:00.0"};
    // Only neighbours are compared, so the array itself has to stay in ascending order when a name
    // is added.
    for (size_t lower = 0; lower + 1 < std::size(ascending); ++lower) {
        pci_address left{};
        pci_address right{};
        ASSERT_TRUE(parse_pci_address(ascending[lower], &left));
        ASSERT_TRUE(parse_pci_address(ascending[lower + 1], &right));
        EXPECT_TRUE(address_before(left, right)) << ascending[lower];
        // The reverse check catches a comparison that answers true for both directions, which a
        // sort could not work with.
        EXPECT_FALSE(address_before(right, left)) << ascending[lower];
    }
}

// Lines count from zero, so the window is the third line of the text. The hand-written rows
// therefore start with two zero lines, and a text that ends after them is malformed rather than a
// missing window.
TEST(resource_windows, line_two_must_be_an_assigned_io_window) {
    struct window_case {
        const char *what;
        std::string text;
        sysfs_failure failure;
    };
    const window_case cases[] = {
        {"I/O window", resource_text(0xE000, 0xE00F, 0x40101), sysfs_ok},
        {"upper-case digits",
         "0x0 0x0 0x0\n0x0 0x0 0x0\n0x000000000000D0A0 0x000000000000D0AF "
         "0x0000000000040101\n",
         sysfs_ok},
        {"memory window", resource_text(0xFEB00000, 0xFEB0007F, 0x40200), sysfs_not_io_window},
        {"no window", resource_text(0, 0, 0), sysfs_not_io_window},
        {"unset", resource_text(0, 0xF, 0x20040101), sysfs_window_unassigned},
        {"disabled", resource_text(0xE000, 0xE00F, 0x10040101), sysfs_window_unassigned},
        {"end before start", resource_text(0xE010, 0xE00F, 0x40101), sysfs_window_unassigned},
        {"two lines only", "0x0 0x0 0x0\n0x0 0x0 0x0\n", sysfs_malformed_resource},
        {"flags missing", "0x0 0x0 0x0\n0x0 0x0 0x0\n0xe000 0xe00f\n", sysfs_malformed_resource},
        {"no 0x", "0x0 0x0 0x0\n0x0 0x0 0x0\ne000 e00f 40101\n", sysfs_malformed_resource},
        {"sign", "0x0 0x0 0x0\n0x0 0x0 0x0\n0x-1 0xe00f 0x40101\n", sysfs_malformed_resource},
        {"junk after a field", "0x0 0x0 0x0\n0x0 0x0 0x0\n0xe000z 0xe00f 0x40101\n",
         sysfs_malformed_resource},
        {"17 digits", "0x0 0x0 0x0\n0x0 0x0 0x0\n0x10000000000000000 0x0 0x40101\n",
         sysfs_malformed_resource},
        {"empty", "", sysfs_malformed_resource},
    };
    for (const window_case &entry : cases) {
        SCOPED_TRACE(entry.what);
        // No two of these values differ by 0xF, so a parse that reports success without filling in
        // the window fails the check below.
        io_window window{1, 2, 3};
        EXPECT_EQ(parse_io_window(entry.text.c_str(), &window).failure, entry.failure);
        // Both accepted rows span 16 ports, 0xE000 to 0xE00F and 0xD0A0 to 0xD0AF, so one
        // difference serves for both. A new accepted row needs the same span.
        if (entry.failure == sysfs_ok) {
            EXPECT_EQ(window.end - window.start, 0xFU);
        }
    }
}

TEST(resource_windows, holds_its_ports_from_start_to_end_inclusive) {
    io_window window{};
    ASSERT_EQ(parse_io_window(resource_text(0xE000, 0xE00F, 0x40101).c_str(), &window).failure,
              sysfs_ok);
    EXPECT_EQ(window.start, 0xE000U);
    EXPECT_FALSE(window_holds(window, 0xDFFF));
    EXPECT_TRUE(window_holds(window, 0xE000));
    EXPECT_TRUE(window_holds(window, 0xE00F));
    EXPECT_FALSE(window_holds(window, 0xE010));
}

TEST(lockdown_text, names_the_bracketed_mode) {
    char mode[LOCKDOWN_TEXT_SIZE] = "x";
    ASSERT_TRUE(parse_lockdown_mode("none [integrity] confidentiality\n", mode, sizeof mode));
    EXPECT_STREQ(mode, "integrity");
    ASSERT_TRUE(parse_lockdown_mode("[none] integrity confidentiality\n", mode, sizeof mode));
    EXPECT_STREQ(mode, "none");
    EXPECT_FALSE(parse_lockdown_mode("none integrity\n", mode, sizeof mode));
    EXPECT_FALSE(parse_lockdown_mode("[] none\n", mode, sizeof mode));
    // "confidentiality" has 15 characters and needs 16 bytes with its terminator; a mode that does
    // not fit is refused, not cut short.
    EXPECT_FALSE(parse_lockdown_mode("[confidentiality]", mode, 8)); // does not fit
}

} // namespace

namespace {

TEST(lock_holders, only_a_granted_exclusive_record_lock_on_the_same_file_names_one) {
    const file_identity board{makedev(0x00, 0x1b), 9876};
    struct holder_case {
        const char *locks;
        int32_t pid; // 0: none found
    };
    const holder_case cases[] = {
        {"1: POSIX  ADVISORY  WRITE 4242 00:1b:9876 0 EOF\n", 4242},
        {"1: FLOCK  ADVISORY  WRITE 17 00:1b:9876 0 EOF\n"
         "2: POSIX  ADVISORY  WRITE 4243 00:1b:9876 0 EOF\n",
         4243},                                                    // a flock is no record lock
        {"1: POSIX  ADVISORY  WRITE 4242 00:1c:9876 0 EOF\n", 0},  // another file system
        {"1: POSIX  ADVISORY  WRITE 4242 00:1b:9877 0 EOF\n", 0},  // another file
        {"1: POSIX  ADVISORY  READ 4242 00:1b:9876 0 EOF\n", 0},   // a shared lock
        {"1: -> POSIX  ADVISORY  WRITE 99 00:1b:9876 0 EOF\n", 0}, // a waiter
        {"1: OFDLCK ADVISORY  WRITE -1 00:1b:9876 0 EOF\n", 0},    // an open file's: no process
        {"", 0},
    };
    for (const holder_case &entry : cases) {
        SCOPED_TRACE(entry.locks);
        lock_holder holder{};
        EXPECT_EQ(find_lock_holder(entry.locks, board, &holder), entry.pid != 0);
        EXPECT_EQ(holder.pid, entry.pid);
    }
}

} // namespace
