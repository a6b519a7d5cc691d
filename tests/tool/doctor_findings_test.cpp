// SPDX-License-Identifier: MIT
// zelk doctor's reading of a recorded discovery, over recordings made up call by call: which
// steps belong to which device, the verdict each device gets from them and from the board
// numbers the library gives, and what the Linux PCI-file provider's view adds.
#include "doctor/discovery_record.h"
#include "doctor/doctor_findings.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <sstream>

namespace {

using namespace zelk_tool;
using ::testing::HasSubstr;
using ::testing::Not;

// Makes up recordings of SDK calls by hand and checks what zelk doctor concludes from them. Small
// builders give one call each, joined strings them together in the order of a discovery, and
// read_discovery groups them into one visit per search. evidence_of adds the boards the library
// names and, where a test has one, the provider's view. judge_discovery then turns this evidence
// into one finding per device, and print_doctor_report writes both out as the text that the last
// tests compare.
constexpr uint32_t SUCCESS = 512;
constexpr uint32_t BUSY = 0x313;
constexpr uint32_t SHORT_READ = 0x306;
// The upper half is the subsystem ID 0x2496, the lower half the subsystem vendor 0x10B5; a value
// such as 0x123410B5 differs in the upper half alone.
constexpr uint32_t BOARD_SUBSYSTEM = 0x249610B5;
// Stands for a bus or slot that a search leaves open.
constexpr uint32_t ANY = 0xFFFFFFFF;

// The other call builders start here, so that succeeded cannot disagree with the status.
sdk_call answered(sdk_operation operation, uint32_t status) {
    sdk_call call;
    call.operation = operation;
    call.status = status;
    call.succeeded = status == SUCCESS;
    return call;
}

// A failed count leaves the request's own 80001 in the answer, so a reader that ignored the status
// would take it for the number of devices.
sdk_call count(uint32_t devices, uint32_t status = SUCCESS) {
    sdk_call call = answered(sdk_operation::find, status);
    call.location = {0x10B5, 0x9050, ANY, ANY};
    call.found = call.location;
    call.count_request = true;
    call.request = 80001;
    call.answer = status == SUCCESS ? devices : 80001;
    return call;
}

// A failed search hands back the location it was given, with bus and slot still open. The answer
// repeats the index; a test of an SDK that answers with another index changes it afterwards.
sdk_call search(uint32_t index, uint32_t bus, uint32_t slot, uint32_t status = SUCCESS) {
    sdk_call call = answered(sdk_operation::find, status);
    call.location = {0x10B5, 0x9050, ANY, ANY};
    call.found = status == SUCCESS ? recorded_location{0x10B5, 0x9050, bus, slot} : call.location;
    call.request = index;
    call.answer = index;
    return call;
}

// Only bus and slot say which device was read, so these two must match an earlier search for the
// read to belong to a visit. A failed read has the value 0, whatever the caller passed.
sdk_call read(uint32_t bus, uint32_t slot, uint32_t offset, uint32_t value,
              uint32_t status = SUCCESS) {
    sdk_call call = answered(sdk_operation::read_config, status);
    call.location.bus_number = bus;
    call.location.slot_number = slot;
    call.offset = offset;
    call.value = status == SUCCESS ? value : 0;
    return call;
}

// The handle comes from the slot alone, so boards in slot 0 of different buses share 0x1000; tell
// devices apart by bus and slot. A failed open has handle 0.
sdk_call open(uint32_t bus, uint32_t slot, uint32_t status = SUCCESS) {
    sdk_call call = answered(sdk_operation::open, status);
    call.location = {0x10B5, 0x9050, bus, slot};
    call.handle = status == SUCCESS ? 0x1000 + slot : 0;
    return call;
}

// For calls that belong to no device's visit, such as the closes before a count or a port read;
// they carry a handle but no location.
sdk_call other(sdk_operation operation) {
    sdk_call call = answered(operation, SUCCESS);
    call.handle = 0x1000;
    return call;
}

// What discovery reads of a counter board at `io_base`.
std::vector<sdk_call> board_reads(uint32_t bus, uint32_t slot, uint32_t io_base) {
    // Setting bit 0 marks the window as I/O: a board at 0xE000 reads back 0xE001. The subsystem
    // comes first, as it alone can rule a device out before its window matters.
    return {read(bus, slot, 0x2C, BOARD_SUBSYSTEM), read(bus, slot, 0x18, io_base | 1U)};
}

// Keeps the order of the parts and of the calls in them, which read_discovery depends on; an empty
// part adds nothing.
std::vector<sdk_call> joined(std::vector<std::vector<sdk_call>> parts) {
    std::vector<sdk_call> calls;
    for (const std::vector<sdk_call> &part : parts) {
        calls.insert(calls.end(), part.begin(), part.end());
    }
    return calls;
}

// A status without a meaning gives an empty text, and the report then shows the bare number, as in
// "status 0x30c" without brackets.
std::string status_meaning(uint32_t status) {
    if (status == BUSY) {
        return "in use by another program";
    }
    return status == SHORT_READ ? "short read" : "";
}

// The view is kept as a pointer, so it must outlive the evidence and the findings made from it.
// Null stands for a library without the provider, where the recording is all there is.
doctor_evidence evidence_of(const std::vector<sdk_call> &calls, std::vector<board_place> boards,
                            const sysfs_view *view = nullptr) {
    doctor_evidence evidence;
    evidence.discovery = read_discovery(calls);
    // Taken before the next line moves the list away.
    evidence.found = static_cast<int32_t>(boards.size());
    evidence.boards = std::move(boards);
    evidence.view = view;
    evidence.status_text = status_meaning;
    return evidence;
}

// Judges the evidence afresh, so the text always matches the findings a test gets from the same
// evidence.
std::string report_of(const doctor_evidence &evidence) {
    std::ostringstream out;
    print_doctor_report(evidence, judge_discovery(evidence), out);
    return out.str();
}

// Texts too long for their fields are cut and stay terminated. Without a fix the field is empty.
zelk_sysfs_step failed_step(const char *problem, const char *fix = "") {
    zelk_sysfs_step step{};
    step.failed = 1;
    (void)std::snprintf(step.problem, sizeof step.problem, "%s", problem);
    (void)std::snprintf(step.fix, sizeof step.fix, "%s", fix);
    return step;
}

// A device the provider lists, a counter board at `io_base` unless changed.
zelk_sysfs_device listed(const char *name, int32_t list_index, uint32_t bus, uint32_t slot,
                         uint32_t io_base) {
    // Zeroing the record leaves each step as not failed, so a test only sets the step it wants to
    // fail.
    zelk_sysfs_device device{};
    (void)std::snprintf(device.name, sizeof device.name, "%s", name);
    device.bus_number = bus;
    device.slot_number = slot;
    device.vendor_id = 0x10B5;
    device.device_id = 0x9050;
    device.list_index = list_index;
    device.subsystem_register = BOARD_SUBSYSTEM;
    device.bar2_register = io_base | 1U;
    device.window_start = io_base;
    // The end is the last port, not one past it: 0xE000 gives 0xE00F, sixteen ports.
    device.window_end = io_base + 15U;
    return device;
}

TEST(discovery_record, gives_each_search_the_steps_that_concern_the_device_it_named) {
    const std::vector<sdk_call> calls = {
        other(sdk_operation::close), // the boards of the discovery before
        count(3),
        search(2, 4, 6),
        read(4, 6, 0x2C, 0x123410B5),
        search(1, 4, 5),
        read(4, 5, 0x2C, BOARD_SUBSYSTEM),
        read(9, 9, 0x2C, BOARD_SUBSYSTEM), // of no device the walk named
        read(4, 5, 0x18, 0xE101),
        open(4, 5, BUSY),
        other(sdk_operation::port_read),
        search(0, 0, 0, 0x30C),
    };
    const discovery_record record = read_discovery(calls);
    EXPECT_TRUE(record.counted);
    EXPECT_TRUE(record.count_succeeded);
    EXPECT_EQ(record.devices, 3U);
    EXPECT_EQ(record.searched.device_id, 0x9050U);
    // One visit per search, the failed one included, in the order of the calls: indices 2, 1, 0.
    ASSERT_EQ(record.visits.size(), 3U);

    const discovery_visit &other_bridge = record.visits[0];
    EXPECT_EQ(other_bridge.index, 2U);
    EXPECT_EQ(other_bridge.device.slot_number, 6U);
    ASSERT_EQ(other_bridge.reads.size(), 1U);
    EXPECT_EQ(other_bridge.reads[0].value, 0x123410B5U);
    EXPECT_FALSE(other_bridge.open_tried);

    const discovery_visit &busy = record.visits[1];
    // The read of bus 9, slot 9 falls between this device's two reads. It must neither be counted
    // here nor keep the later reads from finding their visit.
    ASSERT_EQ(busy.reads.size(), 2U);
    EXPECT_EQ(busy.reads[1].offset, 0x18U);
    EXPECT_TRUE(busy.open_tried);
    EXPECT_FALSE(busy.opened);
    EXPECT_EQ(busy.open_status, BUSY);

    // A search that failed still leaves a visit, with its status but no device, so that the report
    // can tell which index named nothing.
    EXPECT_FALSE(record.visits[2].found);
    EXPECT_EQ(record.visits[2].status, 0x30CU);
    EXPECT_TRUE(record.visits[2].reads.empty());
}

TEST(discovery_record, the_last_counting_search_starts_the_discovery_it_tells_of) {
    const discovery_record record =
        read_discovery({count(2), search(1, 3, 1), open(3, 1), count(1), search(0, 3, 0)});
    // The first discovery counted 2 and visited slot 1; one device in slot 0 shows that the second
    // count discarded it all.
    EXPECT_EQ(record.devices, 1U);
    ASSERT_EQ(record.visits.size(), 1U);
    EXPECT_EQ(record.visits[0].device.slot_number, 0U);

    // A recording without a counting search differs from one whose count failed: the report words
    // the two cases differently.
    EXPECT_FALSE(read_discovery({other(sdk_operation::close)}).counted);
    EXPECT_FALSE(read_discovery({count(0, 0x301)}).count_succeeded);
}

// One bridge at bus 3, slot 0, and what discovery did with it.
TEST(doctor_findings, each_verdict_comes_from_what_discovery_did_and_the_boards_it_kept) {
    // The steps follow a count of one and the search that names the bridge. The reason only has to
    // occur in the finding's reason, so the empty one for the accepted board asks for nothing.
    struct verdict_case {
        const char *what;
        std::vector<sdk_call> steps;
        std::vector<board_place> boards;
        device_verdict verdict;
        std::string reason;
    };
    // Boards are matched by bus and slot: this one sits where the bridge is, the next one on
    // another bus.
    const board_place kept = {3, 0, 0xE000};
    const board_place elsewhere = {4, 0, 0xD000};
    // Eight boards fill the library's table, none of them at bus 3. The same reads with no open
    // then mean left_out, while with one board in the table they mean not_kept.
    const std::vector<board_place> eight(8, elsewhere);
    const std::vector<verdict_case> cases = {
        {"opened and numbered",
         joined({board_reads(3, 0, 0xE000), {open(3, 0)}}),
         {elsewhere, kept},
         device_verdict::accepted,
         ""},
        {"opened, but the library names no board there",
         joined({board_reads(3, 0, 0xE000), {open(3, 0)}}),
         {elsewhere},
         device_verdict::not_kept,
         "names no board at its bus and slot"},
        {"the open failed",
         joined({board_reads(3, 0, 0xE000), {open(3, 0, BUSY)}}),
         {},
         device_verdict::cannot_open,
         "the open answered status 0x313 (in use by another program)"},
        {"another subsystem",
         {read(3, 0, 0x2C, 0x905010B5)},
         {},
         device_verdict::not_a_board,
         "subsystem ID 0x9050, not the counter board's 0x2496"},
        {"a memory window",
         {read(3, 0, 0x2C, BOARD_SUBSYSTEM), read(3, 0, 0x18, 0xFEB00000)},
         {},
         device_verdict::not_a_board,
         "base address register 2 (0xfeb00000) is not an I/O window"},
        {"an unreadable register",
         {read(3, 0, 0x2C, 0, SHORT_READ)},
         {},
         device_verdict::unreadable,
         "configuration register 0x2c: the read answered status 0x306 (short read)"},
        {"a board past the full table", board_reads(3, 0, 0xE000), eight, device_verdict::left_out,
         "the library keeps 8 boards"},
        {"a board not opened with room left",
         board_reads(3, 0, 0xE000),
         {elsewhere},
         device_verdict::not_kept,
         "did not open it"},
        {"no register read", {}, {}, device_verdict::not_kept, "read none of its registers"},
    };
    for (const verdict_case &wanted : cases) {
        const doctor_evidence evidence =
            evidence_of(joined({{count(1), search(0, 3, 0)}, wanted.steps}), wanted.boards);
        const doctor_findings findings = judge_discovery(evidence);
        ASSERT_EQ(findings.devices.size(), 1U) << wanted.what;
        const device_finding &finding = findings.devices[0];
        EXPECT_EQ(finding.verdict, wanted.verdict) << wanted.what;
        EXPECT_THAT(finding.reason, HasSubstr(wanted.reason)) << wanted.what;
        if (wanted.verdict == device_verdict::accepted) {
            // The list is elsewhere, then kept; numbers start at 0, so the bridge's board is 1.
            EXPECT_EQ(finding.board, 1) << wanted.what << ": the library's number of the board";
        }
    }
}

TEST(doctor_findings, the_providers_view_explains_failed_steps_and_adds_unnamed_devices) {
    sysfs_view view;
    view.bus.entries = 7;
    zelk_sysfs_device unreadable{};
    (void)std::snprintf(unreadable.name, sizeof unreadable.name, "0000:00:1f.0");
    // Not being listed, it can have no search in the recording; its finding rests on the view
    // alone.
    unreadable.list_index = -1;
    unreadable.identity = failed_step("config: missing");
    zelk_sysfs_device pcie_bridge = listed("0000:01:00.0", 0, 1, 0, 0xC000);
    // Its subsystem and window are those of a counter board, so the device ID alone must rule it
    // out.
    pcie_bridge.device_id = 0x8112;
    zelk_sysfs_device short_config = listed("0000:02:00.0", 1, 2, 0, 0xD000);
    // The recording only has status 0x306 for this read; the words of the fix can come from
    // nowhere but this step.
    short_config.subsystem =
        failed_step("config: short read", "run as root: only the first 64 bytes are readable");
    zelk_sysfs_device held = listed("0000:03:00.0", 2, 3, 0, 0xE000);
    held.open = failed_step("resource2: in use by another program", "end the program");
    held.busy = 1;
    held.holder_pid = 4242;
    (void)std::snprintf(held.holder_command, sizeof held.holder_command, "my_logger");
    // The same step fails as for the held board, but busy stays 0, which makes the verdict
    // cannot_open instead of busy.
    zelk_sysfs_device denied = listed("0000:04:00.0", 3, 4, 0, 0xE100);
    denied.open = failed_step("resource2: permission denied", "run as root or install the rule");
    // Register 2 still reads 0xE201, so the library counts from 0xE200 while the window begins
    // four ports higher. The board opens all the same, so this is a warning and not a rejection.
    zelk_sysfs_device off_window = listed("0000:05:00.0", 4, 5, 0, 0xE200);
    off_window.window_start = 0xE204; // the kernel moved the window
    zelk_sysfs_device small = listed("0000:06:00.0", 5, 6, 0, 0xE300);
    // 0xE300 to 0xE307, both ends included, are 8 ports.
    small.window_end = 0xE307;
    // Nothing is wrong with this device in the view; its verdict comes from the absence of a
    // search.
    const zelk_sysfs_device unnamed = listed("0000:07:00.0", 6, 7, 0, 0xE400);
    view.devices = {unreadable, pcie_bridge, short_config, held,
                    denied,     off_window,  small,        unnamed};

    // Six bridges counted, but the walk ends before index 0, as an SDK that handed back a lower
    // index would end it: no search names 0000:07:00.0.
    const std::vector<sdk_call> calls = joined({
        {count(6), search(5, 6, 0)},
        board_reads(6, 0, 0xE300),
        {open(6, 0), search(4, 5, 0)},
        board_reads(5, 0, 0xE200),
        {open(5, 0), search(3, 4, 0)},
        board_reads(4, 0, 0xE100),
        {open(4, 0, 0x304), search(2, 3, 0)},
        board_reads(3, 0, 0xE000),
        {open(3, 0, BUSY), search(1, 2, 0), read(2, 0, 0x2C, 0, SHORT_READ)},
    });
    // The walk opened bus 6 before bus 5, and the library's list has that order: bus 6 is board 0
    // and bus 5 is board 1.
    const doctor_evidence evidence = evidence_of(calls, {{6, 0, 0xE300}, {5, 0, 0xE200}}, &view);
    const doctor_findings findings = judge_discovery(evidence);
    // The five visits are matched to devices of the view by bus and slot; unmatched ones would
    // show up here as extra findings.
    ASSERT_EQ(findings.devices.size(), 8U) << "the provider's devices, each once";

    struct wanted_finding {
        device_verdict verdict;
        std::string reason;
        std::string fix;
        std::string warning;
    };
    const std::vector<wanted_finding> wanted = {
        {device_verdict::unreadable, "config: missing", "", ""},
        {device_verdict::not_a_board, "not a PCI 9050 bridge: discovery passes over it", "", ""},
        {device_verdict::unreadable, "config: short read", "run as root: only the first 64", ""},
        {device_verdict::busy, "held by process 4242 (my_logger)", "end the program", ""},
        {device_verdict::cannot_open, "resource2: permission denied", "run as root or install", ""},
        {device_verdict::accepted, "", "",
         "the library addresses the board from 0xe200 (base address register 2), but the "
         "kernel's window starts at 0xe204: port accesses will miss their registers"},
        {device_verdict::accepted, "", "", "the window holds 8 ports; the four channels need 16"},
        {device_verdict::not_visited, "none of discovery's searches named it (it counted 6)", "",
         ""},
    };
    // Findings follow the view's order, not the walk's: the walk began with 0000:06:00.0, which
    // stands at position 6. Reason and fix are compared in part, the warning as a whole, so an
    // empty warning means there must be none.
    for (size_t position = 0; position < wanted.size(); ++position) {
        const device_finding &finding = findings.devices[position];
        const std::string name = finding.device != nullptr ? finding.device->name : "?";
        // The finding points into the view itself and holds no copy of the device.
        EXPECT_EQ(finding.device, &view.devices[position]) << name;
        EXPECT_EQ(finding.verdict, wanted[position].verdict) << name;
        EXPECT_THAT(finding.reason, HasSubstr(wanted[position].reason)) << name;
        EXPECT_THAT(finding.fix, HasSubstr(wanted[position].fix)) << name;
        EXPECT_EQ(finding.warning, wanted[position].warning) << name;
    }
    EXPECT_EQ(findings.devices[5].board, 1);
    EXPECT_EQ(findings.devices[6].board, 0);

    const std::string report = report_of(evidence);
    EXPECT_THAT(report, HasSubstr("7 PCI devices; 0 of other vendors, passed over\n"));
    // The next device's name follows at once: a device that no search named gets no discovery
    // line.
    EXPECT_THAT(report, HasSubstr("  0000:00:1f.0  not listed\n    cannot be read: config: "
                                  "missing\n  0000:01:00.0"));
    // One entry draws on both sources: the holder and the fix come from the view, the registers
    // and the open's status from the recording.
    EXPECT_THAT(report, HasSubstr("    a counter board, but busy: held by process 4242 "
                                  "(my_logger)\n    fix: end the program\n    discovery: bridge "
                                  "index 2; config 0x2c = 0x249610b5, config 0x18 = 0x0000e001; "
                                  "open: status 0x313 (in use by another program)\n"));
    EXPECT_THAT(report, HasSubstr("    discovery: bridge index 1; config 0x2c: status 0x306 "
                                  "(short read); not opened\n"));
    // An unbroken run of indices is shortened to its ends; one with a gap is written out, as "3,
    // 2, 0" in the next test.
    EXPECT_THAT(report, HasSubstr("searched indices 5 down to 1\n"));
}

TEST(doctor_findings, a_report_from_the_recording_alone) {
    const std::vector<sdk_call> calls = joined({
        {count(4), search(3, 1, 3), read(1, 3, 0x2C, 0x123410B5)},
        // Asked for 2, the SDK hands back index 1 with the device of index 1: the walk goes on
        // at 0.
        {search(2, 1, 1)},
        board_reads(1, 1, 0xE100),
        {open(1, 1), search(0, 1, 0, 0x30C)},
    });
    std::vector<sdk_call> handed_back = calls;
    // Entry 3 is the search for index 2, after the count, the search for 3 and its read. Only the
    // answer changes; the visit is still reported under the index asked for, 2.
    handed_back[3].answer = 1;
    const doctor_evidence evidence = evidence_of(handed_back, {{1, 1, 0xE100}});
    // Without a view, devices are named by bus and slot and come in the order of the walk. The
    // search that named no device gets its own line above them.
    EXPECT_EQ(report_of(evidence),
              "discovery: counted 4 PCI 9050 bridges (0x10b5:0x9050); searched indices 3, 2, 0\n"
              "  the search for index 0 named no device: status 0x30c\n"
              "  bus 1, slot 3  0x10b5:0x9050 PCI 9050 bridge\n"
              "    not a counter board: subsystem ID 0x1234, not the counter board's 0x2496\n"
              "    discovery: bridge index 3; config 0x2c = 0x123410b5; not opened\n"
              "  bus 1, slot 1  0x10b5:0x9050 PCI 9050 bridge\n"
              "    board 0: opens\n"
              "    discovery: bridge index 2; config 0x2c = 0x249610b5, config 0x18 = "
              "0x0000e101; opened\n"
              "The library finds 1 board.\n");
}

TEST(doctor_findings, a_failed_count_and_a_library_that_bypasses_the_recorder) {
    sysfs_view view;
    (void)std::snprintf(view.bus.root, sizeof view.bus.root, "/sys/bus/pci/devices");
    view.bus.listing = failed_step("devices folder: cannot be listed (Permission denied)",
                                   "check that sysfs is mounted at /sys");
    const std::string failed_count = report_of(evidence_of({count(0, 0x301)}, {}, &view));
    EXPECT_EQ(failed_count, "PCI devices folder: /sys/bus/pci/devices\n"
                            "cannot look at the bus: devices folder: cannot be listed "
                            "(Permission denied)\n"
                            "fix: check that sysfs is mounted at /sys\n"
                            "discovery: counting the PCI 9050 bridges (0x10b5:0x9050) failed, "
                            "status 0x301\n"
                            "The library finds 0 boards.\n");
    // With the folder unlisted there is no number of devices to give, so the line that counts them
    // must be left out.
    EXPECT_THAT(failed_count, Not(HasSubstr("PCI devices;")));

    // An empty recording must not read as a bus without bridges, so the report says that no
    // counting search was seen.
    const std::string unseen = report_of(evidence_of({}, {}));
    EXPECT_THAT(unseen, HasSubstr("the tool saw no counting search: the library's SDK calls do "
                                  "not pass through it\n"));
}

} // namespace
