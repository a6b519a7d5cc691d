// SPDX-License-Identifier: MIT
// The simulator's statements for an unkind SDK, through the six SDK operations and the tick
// count as a library meets them: faults on the calls a statement numbers, the quirks that write
// where the contract lets them, handle numbering, a relative index handed back, a device as its
// registers read, and a clock that steps at each tick read.
#include "first_bridge.h"
#include "platform/tick_count.h"
#include "sdk/bridge_sdk.h"
#include "testbed/bus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Gives a status as text that can be read in a table: success is "ok", anything else upper-case
// hex without a prefix. So 0x201 becomes "201", and a status of 0 becomes "0", which stays
// distinct from "ok".
std::string outcome(sdk_status status) {
    if (status == SDK_SUCCESS) {
        return "ok";
    }
    // A 32-bit status needs at most eight hex digits and the terminator, so 16 bytes hold it.
    char text[16];
    snprintf(text, sizeof text, "%X", status);
    return text;
}

// The outcomes of `calls` calls made one after the other.
std::string outcomes(int calls, const std::function<sdk_status()> &call) {
    std::string seen;
    for (int index = 0; index < calls; ++index) {
        seen += (index == 0 ? "" : " ") + outcome(call());
    }
    return seen;
}

TEST(unkind_sdk, a_fault_fails_the_calls_its_statement_numbers) {
    struct numbered_case {
        const char *statement;
        const char *operation; // what is called eight times
        const char *outcomes;
    };
    const numbered_case cases[] = {
        {"fault open 0 calls 2", "open", "ok 7A01 ok ok ok ok ok ok"},
        {"fault busy 0 calls 2", "open", "ok 7A07 ok ok ok ok ok ok"},
        {"fault busy 0 calls 1 of every 3 status 0x313", "open", "313 ok ok 313 ok ok 313 ok"},
        {"fault open 0 calls 1,3 of every 4 status 0x201", "open", "201 ok 201 ok 201 ok 201 ok"},
        {"fault count-search calls 3", "count", "ok ok 7A01 ok ok ok ok ok"},
        {"fault index-search 0 calls 2 of every 3 status 0", "find", "ok 0 ok ok 0 ok ok 0"},
        {"fault config-read 0 0x2C calls 8", "subsystem", "ok ok ok ok ok ok ok 7A01"},
        {"fault port-read 0 0 3 calls 2 of every 2 status 0xFFFFFFFF", "status",
         "ok FFFFFFFF ok FFFFFFFF ok FFFFFFFF ok FFFFFFFF"},
        {"fault port-write 0 0 calls 1,2", "control", "7A01 7A01 ok ok ok ok ok ok"},
        {"fault call find 4,5", "find", "ok ok ok 7A01 7A01 ok ok ok"},
        {"fault call port-read 1 of every 1 status 513", "status",
         "201 201 201 201 201 201 201 201"},
        {"fault open 0", "open", "7A01 7A01 7A01 7A01 7A01 7A01 7A01 7A01"},
    };
    for (const numbered_case &test : cases) {
        zelk_sim::bus bus("board 0xE000\n");
        const zelk_sim::attachment attached(bus);
        const sdk_handle handle = open_first_bridge();
        ASSERT_NE(handle, 0U);
        bus.apply(test.statement); // counted from here on
        const std::string operation = test.operation;
        const std::function<sdk_status()> call = [&]() -> sdk_status {
            device_location location = bridge_location();
            uint32_t request = operation == "count" ? SDK_COUNT_REQUEST : 0;
            uint32_t value = 0x01;
            sdk_status status = 0;
            sdk_handle opened = 0;
            if (operation == "open") {
                (void)PlxPciDeviceFind(&location, &request);
                status = PlxPciDeviceOpen(&location, &opened);
                (void)PlxPciDeviceClose(opened);
            } else if (operation == "count" || operation == "find") {
                status = PlxPciDeviceFind(&location, &request);
            } else if (operation == "subsystem") {
                (void)PlxPciConfigRegisterRead(1, 0, 0x2C, &status);
            } else if (operation == "status") {
                status = PlxIoPortRead(handle, 0xE003, SDK_ACCESS_8BIT, &value);
            } else {
                status = PlxIoPortWrite(handle, 0xE003, SDK_ACCESS_8BIT, &value);
            }
            return status;
        };
        EXPECT_EQ(outcomes(8, call), test.outcomes) << test.statement;
    }
}

TEST(unkind_sdk, calls_are_counted_for_each_register_a_fault_names) {
    // The star keeps a separate count for each register. With one shared count, only the first of
    // the five reads would fail, and 0xE001 and 0xE003 would answer "ok".
    zelk_sim::bus bus("board 0xE000\nfault port-read 0 0 * calls 1\n");
    const zelk_sim::attachment attached(bus);
    const sdk_handle handle = open_first_bridge();
    uint32_t value = 0;
    const auto read = [&](uint32_t port) {
        return outcome(PlxIoPortRead(handle, port, SDK_ACCESS_8BIT, &value));
    };
    std::vector<std::string> seen;
    // 0xE000 comes twice to show its count moving on to call 2, which succeeds. 0xE004 is channel
    // 1, offset 0, one port past the channel that the fault names.
    for (const uint32_t port : {0xE000U, 0xE001U, 0xE000U, 0xE003U, 0xE004U}) {
        seen.push_back(read(port));
    }
    // The first read of each register of channel 0 fails; channel 1 is not named.
    EXPECT_EQ(seen, (std::vector<std::string>{"7A01", "7A01", "ok", "7A01", "ok"}));
}

TEST(unkind_sdk, a_failed_close_of_every_call_keeps_the_handle_open) {
    zelk_sim::bus bus("board 0xE000\nfault call close 1 of every 1\n");
    const zelk_sim::attachment attached(bus);
    const sdk_handle handle = open_first_bridge();
    EXPECT_NE(PlxPciDeviceClose(handle), SDK_SUCCESS);
    EXPECT_NE(PlxPciDeviceClose(handle), SDK_SUCCESS);
    // Two failed closes have neither released the handle nor counted it twice.
    EXPECT_EQ(bus.open_handles(), 1);
    bus.clear_faults();
    // The handle that failed to close is still valid, so closing it again works once the fault is
    // gone.
    EXPECT_EQ(PlxPciDeviceClose(handle), SDK_SUCCESS);
    EXPECT_EQ(bus.open_handles(), 0);
}

TEST(unkind_sdk, each_quirk_writes_where_the_contract_lets_it_and_only_there) {
    // What the outputs held after each call. The fields are filled in one at a time below and
    // compared with the same struct in the table.
    struct written {
        uint32_t failed_open_handle;
        uint32_t failed_read_value;
        uint32_t good_read_value;
        uint32_t failed_find_bus;
        uint32_t failed_find_slot;
        uint32_t failed_count_bus; // a counting search that fails writes nothing
    };
    // Put into the outputs before the calls, so any write shows up as a change. No quirk in the
    // table writes this value.
    constexpr uint32_t UNTOUCHED = 0x5EED;
    struct quirk_case {
        const char *quirk;
        written expected;
    };
    // The first row, without a quirk, is the baseline: only the successful read writes. Each later
    // row differs from it just where its quirk acts. With high-bits-on-read, 0xA5A5A580 still
    // carries the true byte 0x80 in its low eight bits, so a caller must mask the value.
    const quirk_case cases[] = {
        {"", {UNTOUCHED, UNTOUCHED, 0x80, UNTOUCHED, UNTOUCHED, UNTOUCHED}},
        {"quirk handle-on-failed-open",
         {0xBAD00002, UNTOUCHED, 0x80, UNTOUCHED, UNTOUCHED, UNTOUCHED}},
        {"quirk value-on-failed-read", {UNTOUCHED, 0xC3, 0x80, UNTOUCHED, UNTOUCHED, UNTOUCHED}},
        {"quirk high-bits-on-read",
         {UNTOUCHED, UNTOUCHED, 0xA5A5A580, UNTOUCHED, UNTOUCHED, UNTOUCHED}},
        {"quirk location-on-failed-find", {UNTOUCHED, UNTOUCHED, 0x80, 0xBAD, 0x5A, UNTOUCHED}},
    };
    for (const quirk_case &test : cases) {
        // Each case scripts 0x80 for the successful read and makes the counting search fail, so
        // these two conditions do not depend on the quirk.
        zelk_sim::bus bus(std::string("board 0xE000\nport 0 0 3 0x80\nfault count-search\n") +
                          test.quirk + "\n");
        const zelk_sim::attachment attached(bus);
        const sdk_handle handle = open_first_bridge(); // the first open
        written seen = {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED};

        // Applied after the first open, whose handle the successful read below needs. The open
        // that fails is therefore the second on this bus, which is the one 0xBAD00002 is expected
        // for.
        bus.apply("fault open 0");
        device_location location = bridge_location();
        uint32_t index = 0;
        (void)PlxPciDeviceFind(&location, &index);
        sdk_handle failed_handle = UNTOUCHED;
        EXPECT_NE(PlxPciDeviceOpen(&location, &failed_handle), SDK_SUCCESS);
        seen.failed_open_handle = static_cast<uint32_t>(failed_handle);
        // The number is far beyond the one handle opened, so the read fails for an unknown handle
        // and not because of a fault statement.
        EXPECT_NE(PlxIoPortRead(handle + 1000, 0xE003, SDK_ACCESS_8BIT, &seen.failed_read_value),
                  SDK_SUCCESS);
        EXPECT_EQ(PlxIoPortRead(handle, 0xE003, SDK_ACCESS_8BIT, &seen.good_read_value),
                  SDK_SUCCESS);
        device_location missing = bridge_location();
        missing.bus_number = UNTOUCHED;
        missing.slot_number = UNTOUCHED;
        // The bus has one board, at index 0, so index 5 finds nothing.
        uint32_t beyond = 5;
        EXPECT_NE(PlxPciDeviceFind(&missing, &beyond), SDK_SUCCESS);
        seen.failed_find_bus = missing.bus_number;
        seen.failed_find_slot = missing.slot_number;
        // A separate location, because the failed search above may already have written to the
        // other one.
        device_location counted = bridge_location();
        counted.bus_number = UNTOUCHED;
        uint32_t count = SDK_COUNT_REQUEST;
        EXPECT_NE(PlxPciDeviceFind(&counted, &count), SDK_SUCCESS);
        seen.failed_count_bus = counted.bus_number;

        // Compared field by field, so a failure names the output that was wrong as well as the
        // quirk.
        EXPECT_EQ(seen.failed_open_handle, test.expected.failed_open_handle) << test.quirk;
        EXPECT_EQ(seen.failed_read_value, test.expected.failed_read_value) << test.quirk;
        EXPECT_EQ(seen.good_read_value, test.expected.good_read_value) << test.quirk;
        EXPECT_EQ(seen.failed_find_bus, test.expected.failed_find_bus) << test.quirk;
        EXPECT_EQ(seen.failed_find_slot, test.expected.failed_find_slot) << test.quirk;
        EXPECT_EQ(seen.failed_count_bus, test.expected.failed_count_bus) << test.quirk;
    }
}

TEST(unkind_sdk, clear_faults_takes_the_quirks_away) {
    zelk_sim::bus bus("board 0xE000\nport 0 0 3 0x80\nquirk high-bits-on-read\n");
    const zelk_sim::attachment attached(bus);
    const sdk_handle handle = open_first_bridge();
    uint32_t value = 0;
    // Drops the scripted port bytes together with the quirk. With both still in force, this read
    // would give 0xA5A5A580.
    bus.clear_faults();
    EXPECT_EQ(PlxIoPortRead(handle, 0xE003, SDK_ACCESS_8BIT, &value), SDK_SUCCESS);
    EXPECT_EQ(value, 0U); // the script went too: a channel never started reads status 0
}

TEST(unkind_sdk, handles_are_numbered_from_where_the_text_says) {
    zelk_sim::bus bus("board 0xE000\nhandles from 0xFFFFFFFE\n");
    const zelk_sim::attachment attached(bus);
    // Handles count up by one, and the two highest 32-bit numbers are given out like any other. A
    // caller must therefore not take a handle with the top bit set, or 0xFFFFFFFF, for an error.
    EXPECT_EQ(open_first_bridge(), 0xFFFFFFFEU);
    EXPECT_EQ(open_first_bridge(), 0xFFFFFFFFU);
    // Renumbering works on a bus that already has open handles; the next open takes exactly the
    // number given.
    bus.apply("handles from 7");
    EXPECT_EQ(open_first_bridge(), 7U);
}

TEST(unkind_sdk, a_search_hands_back_the_index_asked_moved_or_one_of_its_own) {
    struct hand_back_case {
        const char *handed_back;
        uint32_t asked;
        uint32_t left;
    };
    // A sign makes the number relative to the index asked, modulo 2^32: 1 - 2 leaves 0xFFFFFFFF,
    // and 1 + 0x7FFFFFFF leaves 0x80000000. Without a sign it is left as it stands, so "7" gives 7
    // for any index asked.
    const hand_back_case cases[] = {
        {"+5", 1, 6},
        {"-1", 1, 0},
        {"-2", 1, 0xFFFFFFFF},
        {"+0", 1, 1},
        {"7", 1, 7},
        {"+0x7FFFFFFF", 1, 0x80000000},
        {"0x80000000", 0, 0x80000000},
    };
    for (const hand_back_case &test : cases) {
        // Two boards, so that index 1 exists and each search in the table succeeds.
        zelk_sim::bus bus(std::string("board 0xE000\nboard 0xE100\n"
                                      "fault index-search * hands-back ") +
                          test.handed_back + "\n");
        const zelk_sim::attachment attached(bus);
        device_location location = bridge_location();
        uint32_t index = test.asked;
        EXPECT_EQ(PlxPciDeviceFind(&location, &index), SDK_SUCCESS) << test.handed_back;
        EXPECT_EQ(index, test.left) << test.handed_back;
        EXPECT_EQ(location.slot_number, test.asked) << "the search still answers the index asked";
    }
}

TEST(unkind_sdk, a_pci_device_decodes_what_its_registers_say) {
    struct pci_case {
        const char *statement;
        int32_t boards;
        int32_t io_base; // -1: no board
    };
    // Bit 0 of bar2 marks an I/O window and is cleared to get the base, which is then cut to 16
    // bits: 0xE001 gives 0xE000, and 0xFFFFFFF3 gives 0xFFF2. The upper half of the subsystem
    // register must be 0x2496, with either 0x10B5 or 0 below it. The remaining rows each break one
    // condition and yield no board.
    const pci_case cases[] = {
        {"pci 0x10B5 0x9050 subsystem 0x249610B5 bar2 0xE001", 1, 0xE000},
        {"pci 0x10B5 0x9050 subsystem 0x24960000 bar2 0xFFFFFFF3", 1, 0xFFF2},
        {"pci 0x10B5 0x9050 subsystem 0x249610B5 bar2 0xE000", 0, -1}, // a memory window
        {"pci 0x10B5 0x9050 subsystem 0x249710B5 bar2 0xE001", 0, -1}, // another subsystem
        {"pci 0x10B6 0x9050 subsystem 0x249610B5 bar2 0xE001", 0, -1}, // another vendor
        {"pci 0x10B5 0x9054 subsystem 0x249610B5 bar2 0xE001", 0, -1}, // another bridge
        {"pci 0x10B5 0x9050", 0, -1},                                  // registers read 0
    };
    for (const pci_case &test : cases) {
        // Nothing is attached here: the bus answers these questions itself, without going through
        // an SDK operation.
        zelk_sim::bus bus(test.statement);
        EXPECT_EQ(bus.board_count(), test.boards) << test.statement;
        EXPECT_EQ(bus.board_io_base(0), test.io_base) << test.statement;
    }
}

TEST(unkind_sdk, a_window_at_the_top_of_port_space_ends_at_port_0xffff) {
    // 0xFFF5 puts the base at 0xFFF4. Sixteen ports from there would run to 0x10003, so only
    // twelve fit below 0x10000: channels 0 to 2.
    zelk_sim::bus bus("pci 0x10B5 0x9050 subsystem 0x24960000 bar2 0xFFF5\n");
    const zelk_sim::attachment attached(bus);
    sdk_status status = 0;
    EXPECT_EQ(PlxPciConfigRegisterRead(1, 0, 0x2C, &status), 0x24960000U);
    // The register reads back as written, with the I/O bit that the base leaves out.
    EXPECT_EQ(PlxPciConfigRegisterRead(1, 0, 0x18, &status), 0xFFF5U);
    const sdk_handle handle = open_first_bridge();
    uint32_t value = 0;
    // One port below the base. It fails and is the first stray access counted below.
    EXPECT_NE(PlxIoPortRead(handle, 0xFFF3, SDK_ACCESS_8BIT, &value), SDK_SUCCESS);
    EXPECT_EQ(PlxIoPortRead(handle, 0xFFF4, SDK_ACCESS_8BIT, &value), SDK_SUCCESS);
    // 0xFFFF - 0xFFF4 = 11, which is channel 2, offset 3, so this write starts channel 2.
    EXPECT_EQ(PlxIoPortWrite(handle, 0xFFFF, SDK_ACCESS_8BIT, &value), SDK_SUCCESS); // channel 2
    EXPECT_EQ(bus.channel_starts(0, 2), 1U);
    EXPECT_EQ(bus.stray_accesses(ZELK_SIM_STRAY_OUTSIDE_WINDOW), 1U);
    // 0x10000 is offset 12, where channel 3 would begin. Cut to 16 bits it would become port 0,
    // but it is refused and counted as stray.
    EXPECT_EQ(PlxIoPortRead(handle, 0x10000, SDK_ACCESS_8BIT, &value),
              ZELK_SIM_STATUS_OUTSIDE_WINDOW); // channel 3's block does not exist
    EXPECT_EQ(bus.stray_accesses(ZELK_SIM_STRAY_OUTSIDE_WINDOW), 2U);
}

TEST(unkind_sdk, the_clock_steps_at_each_tick_read_in_turn) {
    zelk_sim::bus bus("clock virtual 0xFFFFFFF0\nclock steps 0 1 5\n");
    const zelk_sim::attachment attached(bus);
    std::vector<uint32_t> ticks;
    for (int read = 0; read < 7; ++read) {
        ticks.push_back(GetTickCount());
    }
    // A read answers the current tick and then the clock moves by the next step, starting over
    // after the last. From 0xFFFFFFF0 the steps 0, 1, 5 lead to ...F0, ...F1, ...F6, and the
    // second round to ...F6, ...F7, ...FC.
    EXPECT_EQ(ticks, (std::vector<uint32_t>{0xFFFFFFF0, 0xFFFFFFF0, 0xFFFFFFF1, 0xFFFFFFF6,
                                            0xFFFFFFF6, 0xFFFFFFF7, 0xFFFFFFFC}));
}

TEST(unkind_sdk, a_clock_stepped_by_49_days_at_every_read_stops_rather_than_overflow) {
    zelk_sim::bus bus("clock virtual 0\nclock steps 0xFFFFFFFF\n");
    const zelk_sim::attachment attached(bus);
    uint32_t before = GetTickCount();
    uint32_t last = GetTickCount();
    EXPECT_EQ(last, before - 1); // 2^32 - 1 ms on: one tick back, modulo 2^32
    // Two equal reads in a row mean that the clock has stopped. The loop is entered because the
    // first two reads differ by one, and the limit of 1000 ends it even if the clock kept moving.
    for (int read = 0; read < 1000 && last != before; ++read) {
        before = last;
        last = GetTickCount();
    }
    EXPECT_EQ(last, before); // some 540 reads on, the clock stood still
    EXPECT_EQ(GetTickCount(), last);
}

TEST(unkind_sdk, statements_that_do_not_hold_are_refused_with_the_reason) {
    struct refused_case {
        const char *text;
        const char *message;
    };
    const refused_case cases[] = {
        {"board 0xE000\nfault open 0 calls 0", "line 2: calls are counted from 1"},
        {"board 0xE000\nfault open 0 calls 8 of every 7",
         "line 2: every call number must lie within the period of 7 calls"},
        {"board 0xE000\nfault open 0 calls 1,", "line 2: expected call numbers such as 2"},
        {"board 0xE000\nfault open 0 calls", "line 2: expected call numbers after \"calls\""},
        {"board 0xE000\nfault restless 0 0 calls 1", "line 2: this fault fails no call"},
        {"fault call open 1 calls 2", "line 1: expected \"fault call OPERATION N[,N...]"},
        {"fault call open 1 of every", "line 1: expected \"fault call OPERATION N[,N...]"},
        {"fault index-search * hands-back +x", "line 1: index handed back \"x\" is not a number"},
        {"quirk writes-everywhere", "line 1: unknown quirk \"writes-everywhere\""},
        {"handles 5", "line 1: expected \"handles from N\""},
        {"handles from 0x100000000", "line 1: handle 0x100000000 is above 0xFFFFFFFF"},
        {"clock virtual", "line 1: expected \"clock virtual START\""},
        {"clock steps", "line 1: expected \"clock steps MS...\""},
        {"clock real 5", "line 1: unknown clock \"real\" (expected virtual or steps)"},
        {"clock", "line 1: expected virtual or steps after \"clock\""},
        {"quirk", "line 1: expected handle-on-failed-open, value-on-failed-read, "
                  "high-bits-on-read or location-on-failed-find after \"quirk\""},
        {"quirk high-bits-on-read 1", "line 1: expected \"quirk high-bits-on-read\""},
        {"pci 0x10B5 0x9050 bar2", "line 1: expected \"pci VENDOR DEVICE [subsystem"},
        {"pci 0x10B5 0x9050 bar3 0xE001", "line 1: expected \"pci VENDOR DEVICE [subsystem"},
        {"pci 0x10000 0x9050", "line 1: vendor ID 0x10000 is above 0xFFFF"},
    };
    for (const refused_case &test : cases) {
        try {
            zelk_sim::bus bus(test.text);
            ADD_FAILURE() << "accepted: " << test.text;
        } catch (const zelk_sim::bus_error &refused) {
            EXPECT_EQ(std::string(refused.what()).rfind(test.message, 0), 0U)
                << test.text << "\n  said: " << refused.what();
        }
    }
}

} // namespace
