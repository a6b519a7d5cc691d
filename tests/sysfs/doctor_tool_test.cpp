// SPDX-License-Identifier: MIT
// `zelk doctor` run as a program, built against the sysfs backend, over trees of its tests: the
// library's own discovery, recorded through the tool, gives each device its verdict and board
// number, and the backend's view of the tree explains the steps that failed.
#include "doctor_report.h"
#include "tool_process.h"

#include "board_holder.h"
#include "pci_tree.h"
#include "unprivileged.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <fstream>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The command name the kernel gives process `pid`.
std::string command_of(pid_t pid) {
    // The process must still be running, since its /proc entry goes away with it; the name would
    // then come back empty.
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string command;
    std::getline(file, command);
    return command;
}

// For tests that look only at the text: it checks that nothing went to standard error and drops
// the exit code. Tests that need the code call run_tool themselves.
std::string doctor_report() {
    const tool_result result = run_tool({"doctor"});
    EXPECT_EQ(result.err, "");
    return result.out;
}

// No teardown of the library is needed here: it runs inside the tool's own process, so its open
// files and locks end with each run.
class doctor_tool : public ::testing::Test {
protected:
    // Like a counter board at io_base, but with another device ID and subsystem, to stand for
    // other devices of the same maker.
    void add_plx(const std::string &name, uint16_t device_id, uint32_t subsystem,
                 uint16_t io_base) {
        tree_device device = counter_board(name, io_base);
        device.device_id = device_id;
        device.subsystem_register = subsystem;
        tree.add(device);
    }

    // The tool finds this tree through ZELK_SYSFS_ROOT in the environment it inherits, so a test
    // must finish building the tree before it runs the tool.
    pci_tree tree;
};

TEST_F(doctor_tool, shows_each_board_and_why_one_is_not_found) {
    tree.add(counter_board("0000:03:00.0", 0xE000));
    tree.add(counter_board("0000:04:00.0", 0xD000));
    tree.add(counter_board("0000:05:00.0", 0xC000));
    // Only the file used for opening goes; config and resource remain, so the device is still
    // recognised as a counter board and fails at the last step.
    tree.remove_file("0000:05:00.0", "resource2");

    const tool_result result = run_tool({"doctor"});
    // One board that fails to open does not make the run fail: the code is 0 when boards were
    // found and 1 when none was.
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_THAT(result.out, StartsWith("zelk doctor: "));
    EXPECT_THAT(result.out, HasSubstr("SDK provider: Linux PCI files ("));
    EXPECT_THAT(result.out,
                HasSubstr("PCI devices folder: " + tree.root() + " (from ZELK_SYSFS_ROOT)\n"));
    EXPECT_THAT(result.out, HasSubstr("discovery: counted 3 PCI 9050 bridges (0x10b5:0x9050); "
                                      "searched indices 2 down to 0\n"));
    // Comparing the whole block also proves that no further line is printed. Config 0x2c holds the
    // subsystem, with ID 0x2496 in its upper half, and config 0x18 is base address register 2,
    // whose bit 0 marks I/O space: 0xc001 means base 0xc000.
    EXPECT_EQ(device_lines(result.out, "0000:05:00.0"),
              "  0000:05:00.0  SDK index 2 (bus 5, slot 0), 0x10b5:0x9050 PCI 9050 bridge, "
              "subsystem 0x2496, BAR2 0x0000c001, I/O window 0xc000-0xc00f\n"
              "    a counter board, but it does not open: resource2: missing\n"
              "    discovery: bridge index 2; config 0x2c = 0x249610b5, config 0x18 = 0x0000c001; "
              "open: status 0x303 (missing)\n");
    // Index 2 did not open, so board 0 goes to index 1: numbers are given to boards that open, not
    // to every candidate.
    EXPECT_THAT(result.out, HasSubstr("I/O window 0xd000-0xd00f\n    board 0: opens\n"
                                      "    discovery: bridge index 1; config 0x2c = 0x249610b5, "
                                      "config 0x18 = 0x0000d001; opened\n"));
    EXPECT_THAT(result.out, HasSubstr("I/O window 0xe000-0xe00f\n    board 1: opens\n"));
    EXPECT_THAT(result.out,
                HasSubstr("The library finds 2 boards.\nzelk_available_boards() answers 2\n"));
}

TEST_F(doctor_tool, numbers_the_boards_from_the_highest_address_down_and_says_why_others_are_not) {
    tree_device chipset = counter_board("0000:00:00.0", 0x1000);
    chipset.vendor_id = 0x8086;
    tree.add(chipset);
    add_plx("0000:01:00.0", 0x9050, 0x905010B5, 0xC000);
    tree.add(counter_board("0000:02:00.0", 0xE000));
    tree_device memory_window = counter_board("0000:03:00.0", 0xE100);
    // Discovery must read this register to refuse the device, so the value shows up in its
    // recorded steps below.
    memory_window.bar2_register = 0xFEB00000;
    tree.add(memory_window);
    tree.add(counter_board("0000:04:00.0", 0xD000));

    const std::string report = doctor_report();
    EXPECT_THAT(report, HasSubstr("5 PCI devices; 1 of other vendors, passed over\n"));
    EXPECT_THAT(report, HasSubstr("discovery: counted 4 PCI 9050 bridges"));
    EXPECT_EQ(device_lines(report, "0000:04:00.0"),
              "  0000:04:00.0  SDK index 3 (bus 4, slot 0), 0x10b5:0x9050 PCI 9050 bridge, "
              "subsystem 0x2496, BAR2 0x0000d001, I/O window 0xd000-0xd00f\n"
              "    board 0: opens\n"
              "    discovery: bridge index 3; config 0x2c = 0x249610b5, config 0x18 = 0x0000d001; "
              "opened\n");
    // Both registers appear because the subsystem matched and the search went on to the BAR, which
    // then ruled the device out before any attempt to open it.
    EXPECT_THAT(device_lines(report, "0000:03:00.0"),
                HasSubstr("    not a counter board: base address register 2 (0xfeb00000) is not "
                          "an I/O window\n    discovery: bridge index 2; config 0x2c = "
                          "0x249610b5, config 0x18 = 0xfeb00000; not opened\n"));
    EXPECT_THAT(device_lines(report, "0000:02:00.0"), HasSubstr("    board 1: opens\n"));
    // Only config 0x2c appears: the wrong subsystem ends the check before the BAR is read.
    EXPECT_THAT(device_lines(report, "0000:01:00.0"),
                HasSubstr("    not a counter board: subsystem ID 0x9050, not the counter board's "
                          "0x2496\n    discovery: bridge index 0; config 0x2c = 0x905010b5; not "
                          "opened\n"));
    // The chipset shows up only in the count of devices passed over and has no block of its own.
    EXPECT_EQ(device_lines(report, "0000:00:00.0"), "") << "another vendor's device";
    EXPECT_THAT(report, HasSubstr("The library finds 2 boards.\n"));
}

TEST_F(doctor_tool, finds_a_board_behind_another_device_of_the_bridge_maker) {
    // A PCIe-to-PCI bridge of the same maker (PEX 8112) at a lower address, as on an adapter.
    add_plx("0000:03:00.0", 0x8112, 0x811210B5, 0xC000);
    tree.add(counter_board("0000:04:04.0", 0xE000));
    tree.add(counter_board("0000:04:05.0", 0xE100));

    const std::string report = doctor_report();
    // The two numberings differ here. SDK indices count all the maker's devices, so the boards
    // have 1 and 2, while bridge indices count only the 9050s, so the same boards have 0 and 1.
    // The search starts from bridge index 1, which makes the higher address board 0.
    EXPECT_THAT(device_lines(report, "0000:04:05.0"),
                HasSubstr("    board 0: opens\n    discovery: bridge index 1;"));
    EXPECT_THAT(device_lines(report, "0000:04:04.0"),
                HasSubstr("    board 1: opens\n    discovery: bridge index 0;"));
    // The block ends without a discovery line, since the search for 9050 bridges recorded no step
    // for this device.
    EXPECT_EQ(device_lines(report, "0000:03:00.0"),
              "  0000:03:00.0  SDK index 0 (bus 3, slot 0), 0x10b5:0x8112 (not a 9050), subsystem "
              "0x8112, BAR2 0x0000c001, I/O window 0xc000-0xc00f\n"
              "    not a counter board: another device of the bridge maker, not a PCI 9050 "
              "bridge: discovery passes over it\n");
}

TEST_F(doctor_tool, leaves_out_the_lowest_indices_past_the_tables_size) {
    for (int index = 0; index < 10; ++index) {
        tree.add(counter_board("0000:0" + std::to_string(index) + ":00.0",
                               static_cast<uint16_t>(0xE000 + 0x10 * index)));
    }
    const std::string report = doctor_report();
    // With ten boards the board number is 9 minus the index, so index 9 is board 0 and index 2 is
    // board 7, the last place in the table.
    EXPECT_THAT(device_lines(report, "0000:09:00.0"), HasSubstr("    board 0: opens\n"));
    EXPECT_THAT(device_lines(report, "0000:02:00.0"), HasSubstr("    board 7: opens\n"));
    // These are sound boards that differ from the others only in their low index; the name is
    // added to the message to tell which pass of the loop failed.
    for (const char *name : {"0000:01:00.0", "0000:00:00.0"}) {
        EXPECT_THAT(device_lines(report, name),
                    HasSubstr("    left out: the library keeps 8 boards, those of the highest SDK "
                              "indices\n"))
            << name;
    }
    EXPECT_THAT(report, HasSubstr("The library finds 8 boards.\n"));
}

TEST_F(doctor_tool, explains_a_board_that_does_not_open_and_an_entry_it_cannot_read) {
    tree.add(counter_board("0000:02:00.0", 0xE000));
    tree.remove_file("0000:02:00.0", "resource2");
    tree.add(counter_board("0000:03:00.0", 0xE100));
    // The start of 0 says that no ports were assigned, although the BAR in config still holds
    // 0xE100. That is why the report advises a boot parameter and not a missing file.
    tree.write_file("0000:03:00.0", "resource", resource_text(0, 0xF, 0x20040101));
    tree.add(counter_board("0000:00:1f.0", 0xE200));
    // Without config there are no IDs to read, so the entry gets no SDK index and cannot be judged
    // as a board or as anything else.
    tree.remove_file("0000:00:1f.0", "config");
    tree.add(counter_board("0000:04:00.0", 0xE300));
    const std::string fifo = tree.path("0000:04:00.0", "resource2");
    // The regular file has to go first, because mkfifo fails on a path that exists.
    tree.remove_file("0000:04:00.0", "resource2");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const tool_result result = run_tool({"doctor"});
    // Every entry fails at a different step and no board is left, so the run as a whole fails.
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(device_lines(result.out, "0000:02:00.0"),
                HasSubstr("    a counter board, but it does not open: resource2: missing\n"));
    EXPECT_THAT(device_lines(result.out, "0000:03:00.0"),
                HasSubstr("    a counter board, but it does not open: resource: the I/O window "
                          "of base address register 2 has no address assigned\n    fix: boot "
                          "with the kernel parameter pci=realloc"));
    EXPECT_THAT(device_lines(result.out, "0000:04:00.0"),
                HasSubstr("    a counter board, but it does not open: resource2: not a regular "
                          "file\n    fix: the PCI devices folder is not sysfs"));
    // The exact match shows that this entry gets neither an index nor a discovery line.
    EXPECT_EQ(device_lines(result.out, "0000:00:1f.0"),
              "  0000:00:1f.0  not listed\n    cannot be read: config: missing\n");
    EXPECT_THAT(result.out, HasSubstr("The library finds 0 boards.\n"));
}

TEST_F(doctor_tool, says_which_program_holds_a_busy_board) {
    tree.add(counter_board("0000:03:00.0", 0xE000));
    tree.add(counter_board("0000:04:00.0", 0xD000));
    // The holder must outlive both the run of the tool and the command_of call below, which reads
    // the name of the living process.
    const board_holder other(tree.path("0000:04:00.0", "resource2"));
    ASSERT_TRUE(other.held());

    const std::string report = doctor_report();
    // The process number and name come from the backend's look at the file, the status from the
    // library's failed open; the test ties both to the same device. Index 1 is the higher address,
    // so losing it moves board 0 down to the other device.
    EXPECT_THAT(device_lines(report, "0000:04:00.0"),
                HasSubstr("    a counter board, but busy: held by process " +
                          std::to_string(other.pid()) + " (" + command_of(other.pid()) +
                          ")\n    fix: end the program that holds the board; one program at a "
                          "time drives a board\n    discovery: bridge index 1; config 0x2c = "
                          "0x249610b5, config 0x18 = 0x0000d001; open: status 0x313 (in use by "
                          "another program)\n"));
    // The tool's library holds the board it found: that lock does not make it busy.
    EXPECT_THAT(device_lines(report, "0000:03:00.0"), HasSubstr("    board 0: opens\n"));
    // A count of one takes the singular, unlike the other totals.
    EXPECT_THAT(report, HasSubstr("The library finds 1 board.\n"));
}

TEST_F(doctor_tool, names_the_udev_rule_to_a_user_who_may_not_open_resource2) {
    tree.add(counter_board("0000:04:00.0", 0xD000));
    // Mode 0 refuses the owner as well, while the file stays present and regular, so permission is
    // the only thing left to fail.
    chmod(tree.path("0000:04:00.0", "resource2").c_str(), 0);
    // Root passes over permission bits, so the tool has to run as an ordinary user or the open
    // would succeed. The lambda hands back only the text, and the checks on it are made out here.
    const std::string report = run_unprivileged([] { return run_tool({"doctor"}).out; });
    EXPECT_THAT(device_lines(report, "0000:04:00.0"),
                HasSubstr("    a counter board, but it does not open: resource2: permission "
                          "denied\n    fix: run as root or install the udev rule (see "
                          "docs/real-boards-linux.md)\n"));
}

TEST_F(doctor_tool, warns_when_the_library_would_address_a_board_off_its_window) {
    tree_device board = counter_board("0000:02:00.0", 0xE000);
    board.bar2_register = 0xE003; // bit 1 is kept in the I/O base
    tree.add(board);
    tree_device small = counter_board("0000:03:00.0", 0xE100);
    // The inclusive end leaves 0xE107 - 0xE100 + 1 = 8 ports.
    small.window_end = 0xE107;
    tree.add(small);

    const std::string report = doctor_report();
    // The base is the register without bit 0, so 0xE003 gives 0xE002, two ports past the start of
    // the window at 0xE000. The verdict stays "opens" because the mismatch does not stop the
    // library. This board is number 1, as the other one has the higher address.
    EXPECT_THAT(device_lines(report, "0000:02:00.0"),
                HasSubstr("    board 1: opens\n    warning: the library addresses the board from "
                          "0xe002 (base address register 2), but the kernel's window starts at "
                          "0xe000: port accesses will miss their registers\n"));
    EXPECT_THAT(device_lines(report, "0000:03:00.0"),
                HasSubstr("    board 0: opens\n    warning: the window holds 8 ports; the four "
                          "channels need 16\n"));
}

TEST_F(doctor_tool, reports_a_bus_without_the_bridge_makers_devices_and_a_missing_folder) {
    tree_device chipset = counter_board("0000:00:00.0", 0x1000);
    chipset.vendor_id = 0x8086;
    tree.add(chipset);
    const tool_result empty = run_tool({"doctor"});
    // An empty result is a failure for the caller even though each step of the search worked.
    EXPECT_EQ(empty.exit_code, 1);
    EXPECT_THAT(empty.out, HasSubstr("no device of the bridge maker (vendor 0x10b5) is on the "
                                     "bus\ndiscovery: counted 0 PCI 9050 bridges (0x10b5:0x9050); "
                                     "searched no index\nThe library finds 0 boards.\n"));

    // The tool started next inherits the changed variable. The folder below the tree's root was
    // never made, so listing it fails.
    setenv("ZELK_SYSFS_ROOT", (tree.root() + "/absent").c_str(), 1);
    const tool_result absent = run_tool({"doctor"});
    EXPECT_EQ(absent.exit_code, 1);
    EXPECT_THAT(absent.out,
                HasSubstr("cannot look at the bus: devices folder: cannot be listed (No such file "
                          "or directory)\nfix: check that sysfs is mounted at /sys"));
    // A count that fails is told apart from a count of zero: the report gives the failing status
    // here, where the run above said that it counted 0 and searched no index.
    EXPECT_THAT(absent.out, HasSubstr("discovery: counting the PCI 9050 bridges (0x10b5:0x9050) "
                                      "failed, status 0x301 (cannot be listed)\n"));
}

} // namespace
