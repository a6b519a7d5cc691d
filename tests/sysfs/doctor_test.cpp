// SPDX-License-Identifier: MIT
// `zelk doctor`'s judgement over trees, checked against the library itself: for each tree the
// doctor's boards must be the ones that the core's discovery, run over the same tree through
// the backend, puts in its table, in the same order.
#include "doctor_findings.h"
#include "registry/board_table.h"
#include "registry/loader_notification.h"

#include "board_holder.h"
#include "pci_tree.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using ::testing::HasSubstr;

// Supplies the tick count to the code linked into this test. It stays at zero, so no time ever
// passes here and no result can depend on how long a step takes.
extern "C" uint32_t GetTickCount(void) {
    return 0;
}

namespace {

// One judgement together with the diagnosis it was drawn from. The diagnosis sits on the heap, so
// its address stays the same when judge() returns the pair by value, and whatever the findings
// point to inside it stays valid.
struct judged {
    std::unique_ptr<sysfs_diagnosis> diagnosis = std::make_unique<sysfs_diagnosis>();
    doctor_findings findings;

    // Looks the device up by its folder name. The reference points into this object, so keep the
    // judged in a named variable for as long as the finding is used.
    const device_finding &of(const std::string &name) const {
        for (const device_finding &finding : findings.devices) {
            if (finding.report->name == name) {
                return finding;
            }
        }
        // ADD_FAILURE marks the test failed but does not leave the function, so a reference must
        // still be returned; the first finding fills in and the later checks run against it.
        ADD_FAILURE() << name << " not reported";
        return findings.devices.front();
    }

    std::string report() const {
        std::ostringstream out;
        print_doctor_report(*diagnosis, findings, out);
        return out.str();
    }
};

class doctor : public ::testing::Test {
protected:
    // Detaches the library as an unload would, which closes the boards that judge() made it open.
    // This runs before the fixture's members are destroyed, so the tree still exists while its
    // files are released.
    void TearDown() override { (void)handle_loader_notification(LOADER_PROCESS_DETACH); }

    // The doctor's findings, after checking them against a real discovery over the tree.
    judged judge() const {
        judged result;
        // The diagnosis comes before the library's own discovery. On a first call it therefore
        // sees the tree before this process has opened any board; on a second call it meets the
        // locks left by the first.
        diagnose_sysfs(result.diagnosis.get());
        result.findings = judge_diagnosis(*result.diagnosis);

        // This call runs the real discovery and fills board_table, so it must precede the loop
        // that reads the table.
        EXPECT_EQ(zelk_available_boards(), result.findings.boards);
        for (const device_finding &finding : result.findings.devices) {
            // A differing board count is already reported above without ending the test, so the
            // bound keeps the index inside the filled part of the table.
            if (finding.verdict == device_verdict::accepted && finding.board < board_count) {
                // Clearing bit 0, which marks a BAR as I/O space, gives the base: 0xE001 becomes
                // 0xE000, while 0xE003 becomes 0xE002. Comparing bases number by number checks the
                // order of the boards as well as their count.
                EXPECT_EQ(board_table[finding.board].io_base,
                          finding.report->bar2_register & 0xFFFEU)
                    << finding.report->name << " as board " << finding.board;
            }
        }
        return result;
    }

    // Starts from a valid counter board and changes only its identity. The upper half of the
    // subsystem value is the subsystem ID: 0x905010B5 gives 0x9050.
    void add_plx(const std::string &name, uint16_t device_id, uint32_t subsystem) {
        tree_device device = counter_board(name, 0xC000);
        device.device_id = device_id;
        device.subsystem_register = subsystem;
        tree.add(device);
    }

    pci_tree tree;
};

// The four bridges take SDK indices 0 to 3 by rising address; the chipset takes none. Going down
// from index 3, 04 becomes board 0, 03 is refused, 02 becomes board 1 and 01 is refused, so a
// refused bridge uses up no board number.
TEST_F(doctor, numbers_the_boards_from_the_highest_address_down_and_says_why_others_are_not) {
    tree_device chipset = counter_board("0000:00:00.0", 0x1000);
    chipset.vendor_id = 0x8086;
    tree.add(chipset);
    add_plx("0000:01:00.0", 0x9050, 0x905010B5);
    tree.add(counter_board("0000:02:00.0", 0xE000));
    tree_device memory_window = counter_board("0000:03:00.0", 0xE100);
    // Bit 0 is clear, which makes this a memory BAR although the subsystem ID still matches.
    memory_window.bar2_register = 0xFEB00000;
    tree.add(memory_window);
    tree.add(counter_board("0000:04:00.0", 0xD000));

    const judged seen = judge();
    EXPECT_EQ(seen.findings.bridges, 4U);
    EXPECT_EQ(seen.findings.boards, 2);
    EXPECT_EQ(seen.of("0000:04:00.0").board, 0);
    EXPECT_EQ(seen.of("0000:02:00.0").board, 1);
    EXPECT_EQ(seen.of("0000:01:00.0").verdict, device_verdict::not_a_board);
    EXPECT_EQ(seen.of("0000:01:00.0").reason,
              "subsystem ID 0x9050, not the counter board's 0x2496");
    EXPECT_EQ(seen.of("0000:03:00.0").reason,
              "base address register 2 (0xfeb00000) is not an I/O window");

    const std::string report = seen.report();
    EXPECT_THAT(report, HasSubstr("5 PCI devices; 1 of other vendors, passed over\n"));
    EXPECT_THAT(report, HasSubstr("  0000:04:00.0  SDK index 3 (bus 4, slot 0), 0x10b5:0x9050 PCI "
                                  "9050 bridge, subsystem 0x2496, BAR2 0x0000d001, I/O window "
                                  "0xd000-0xd00f\n    board 0: opens\n"));
    EXPECT_THAT(report, HasSubstr("The library finds 2 boards.\n"));
}

TEST_F(doctor, finds_a_board_behind_another_device_of_the_bridge_maker) {
    // A PCIe-to-PCI bridge of the same maker (PEX 8112) at a lower address, as on an adapter.
    add_plx("0000:03:00.0", 0x8112, 0x811210B5);
    tree.add(counter_board("0000:04:04.0", 0xE000));
    tree.add(counter_board("0000:04:05.0", 0xE100));

    const judged seen = judge();
    EXPECT_EQ(seen.findings.boards, 2);
    EXPECT_EQ(seen.of("0000:04:05.0").board, 0);
    EXPECT_EQ(seen.of("0000:04:04.0").board, 1);
    // The device ID alone rules this one out; it has an SDK index but does not count as a bridge.
    const device_finding &pcie_bridge = seen.of("0000:03:00.0");
    EXPECT_EQ(pcie_bridge.verdict, device_verdict::not_a_board);
    EXPECT_THAT(pcie_bridge.reason, HasSubstr("not a PCI 9050 bridge"));
}

TEST_F(doctor, leaves_out_the_lowest_indices_past_the_tables_size) {
    for (int index = 0; index < 10; ++index) {
        // Bases 0x10 apart give each board its own 16 ports, so the table check in judge() can
        // tell the boards apart.
        tree.add(counter_board("0000:0" + std::to_string(index) + ":00.0",
                               static_cast<uint16_t>(0xE000 + 0x10 * index)));
    }
    const judged seen = judge();
    EXPECT_EQ(seen.findings.boards, 8);
    // Index 9 becomes board 0 and index 2 becomes board 7, which fills the eight places; indices 1
    // and 0 are left over.
    EXPECT_EQ(seen.of("0000:09:00.0").board, 0);
    EXPECT_EQ(seen.of("0000:02:00.0").board, 7);
    EXPECT_EQ(seen.of("0000:01:00.0").verdict, device_verdict::left_out);
    EXPECT_EQ(seen.of("0000:00:00.0").verdict, device_verdict::left_out);
}

TEST_F(doctor, explains_a_board_that_does_not_open_and_one_it_cannot_read) {
    tree.add(counter_board("0000:02:00.0", 0xE000));
    tree.remove_file("0000:02:00.0", "resource2");
    tree.add(counter_board("0000:03:00.0", 0xE100));
    // A window that starts at 0 has no address assigned. The BAR in config is untouched, so the
    // device still passes as a counter board and fails only at opening.
    tree.write_file("0000:03:00.0", "resource", resource_text(0, 0xF, 0x20040101));
    tree.add(counter_board("0000:00:1f.0", 0xE200));
    tree.remove_file("0000:00:1f.0", "config");

    const judged seen = judge();
    EXPECT_EQ(seen.findings.boards, 0);
    EXPECT_EQ(seen.of("0000:02:00.0").verdict, device_verdict::cannot_open);
    EXPECT_EQ(seen.of("0000:02:00.0").reason, "resource2: missing");
    const device_finding &unassigned = seen.of("0000:03:00.0");
    EXPECT_EQ(unassigned.verdict, device_verdict::cannot_open);
    EXPECT_THAT(unassigned.fix, HasSubstr("pci=realloc"));
    EXPECT_EQ(seen.of("0000:00:1f.0").verdict, device_verdict::unreadable);
    EXPECT_THAT(seen.report(), HasSubstr("  0000:00:1f.0  not listed\n    cannot be read: config: "
                                         "missing\n"));
}

TEST_F(doctor, names_the_holder_of_a_busy_board_and_not_its_own_boards) {
    tree.add(counter_board("0000:03:00.0", 0xE000));
    tree.add(counter_board("0000:04:00.0", 0xE100));
    {
        const board_holder other(tree.path("0000:04:00.0", "resource2"));
        // Without the lock in place the busy verdict would prove nothing, so the test stops here.
        ASSERT_TRUE(other.held());
        const judged seen = judge();
        EXPECT_EQ(seen.findings.boards, 1);
        const device_finding &busy = seen.of("0000:04:00.0");
        EXPECT_EQ(busy.verdict, device_verdict::busy);
        EXPECT_EQ(busy.report->holder.pid, other.pid());
        EXPECT_THAT(busy.reason, HasSubstr("held by process " + std::to_string(other.pid())));
        EXPECT_THAT(seen.report(), HasSubstr("a counter board, but busy: held by process"));
    }
    // The library now holds the board it found; its own lock does not make that board busy.
    const judged later = judge();
    // The holder was released at the end of the block, so both boards can now be opened.
    EXPECT_EQ(later.findings.boards, 2);
    EXPECT_TRUE(later.of("0000:03:00.0").report->held_by_this_process);
}

TEST_F(doctor, flags_a_resource2_that_is_not_a_regular_file) {
    tree.add(counter_board("0000:03:00.0", 0xE000));
    const std::string resource2 = tree.path("0000:03:00.0", "resource2");
    tree.remove_file("0000:03:00.0", "resource2");
    // Mode 0600 lets the owner read and write the FIFO, so the refusal comes from the file's type
    // and not from its permissions.
    ASSERT_EQ(mkfifo(resource2.c_str(), 0600), 0);

    const judged seen = judge();
    EXPECT_EQ(seen.findings.boards, 0);
    EXPECT_EQ(seen.of("0000:03:00.0").verdict, device_verdict::cannot_open);
    EXPECT_EQ(seen.of("0000:03:00.0").reason, "resource2: not a regular file");
}

TEST_F(doctor, warns_when_the_library_would_address_a_board_off_its_window) {
    tree_device board = counter_board("0000:02:00.0", 0xE000);
    board.bar2_register = 0xE003; // bit 1 is kept in the I/O base
    tree.add(board);
    tree_device small = counter_board("0000:03:00.0", 0xE100);
    // The end is inclusive: 0xE100 to 0xE107 is 8 ports, half of what four channels of 4 bytes
    // need. Both oddities only warn; the boards still count.
    small.window_end = 0xE107;
    tree.add(small);

    const judged seen = judge();
    EXPECT_EQ(seen.findings.boards, 2);
    EXPECT_THAT(seen.of("0000:02:00.0").warning,
                HasSubstr("from 0xe002 (base address register 2), but the kernel's window starts "
                          "at 0xe000"));
    EXPECT_EQ(seen.of("0000:03:00.0").warning,
              "the window holds 8 ports; the four channels need 16");
}

TEST_F(doctor, reports_a_bus_without_the_bridge_makers_devices_and_a_missing_folder) {
    tree_device chipset = counter_board("0000:00:00.0", 0x1000);
    chipset.vendor_id = 0x8086;
    tree.add(chipset);
    EXPECT_THAT(judge().report(), HasSubstr("no device of the bridge maker (vendor 0x10b5) is on "
                                            "the bus\nThe library finds 0 boards.\n"));

    // The last argument lets the new value replace the root already set for the tree.
    setenv("ZELK_SYSFS_ROOT", (tree.root() + "/absent").c_str(), 1);
    EXPECT_THAT(judge().report(),
                HasSubstr("cannot look at the bus: devices folder: cannot be listed (No such file "
                          "or directory)\nfix: check that sysfs is mounted"));
}

} // namespace
