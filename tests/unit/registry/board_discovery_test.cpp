// SPDX-License-Identifier: MIT
// discover_boards against scripted buses: which devices it visits, in what order, which it
// accepts, and what it stores.
#include "library_fixture.h"
#include "registry/board_discovery.h"

#include <gmock/gmock.h>

#include <cstddef>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// What one discover_boards call reported: the count it returned and the entries it stored below
// that count. The locations array is passed to the call but not kept, so no test here compares it.
struct discovery_result {
    uint32_t found = 0;
    std::vector<uint16_t> io_bases;
    std::vector<sdk_handle> handles;
};

// Runs discover_boards on arrays one entry longer than the capacity it is told, so even capacity 0
// passes pointers to real elements. The arrays start out filled with recognisable values, and an
// entry counted but not written would show up as 0xAAAA or 0xBBBB. The count must not exceed
// capacity + 1, or the copies below would run past the end.
discovery_result run_discovery(uint32_t capacity = MAX_BOARDS) {
    std::vector<uint16_t> io_bases(capacity + 1, 0xAAAA);
    std::vector<sdk_handle> handles(capacity + 1, 0xBBBB);
    std::vector<board_location> locations(capacity + 1, board_location{0xCCCC, 0xCCCC});
    discovery_result result;
    result.found = discover_boards(io_bases.data(), handles.data(), locations.data(), capacity);
    const auto found = static_cast<std::ptrdiff_t>(result.found);
    result.io_bases.assign(io_bases.begin(), io_bases.begin() + found);
    result.handles.assign(handles.begin(), handles.begin() + found);
    return result;
}

// A fault statement that makes its operation fail with FAILURE.
std::string failing(const std::string &fault) {
    // The newline ends the statement, so further text can be appended to the result.
    return fault + " status " + std::to_string(FAILURE) + "\n";
}

// Sets up the buses for the discovery tests. They call discover_boards on local arrays through
// run_discovery, so the library's own board table takes no part.
class discovery : public library_test {
protected:
    // `boards` counter boards (boards()), then `statements`.
    void add_boards(int count, const std::string &statements = "") {
        // Each line from boards() ends in a newline, so the statements begin on a line of their
        // own. use_bus also starts a new record, which then holds only calls made after this
        // point.
        use_bus(boards(count) + statements);
    }
};

TEST_F(discovery, capacity_zero_makes_no_sdk_call) {
    add_boards(2);
    EXPECT_EQ(run_discovery(0).found, 0U);
    EXPECT_TRUE(calls().empty());
}

TEST_F(discovery, walks_down_from_the_bridge_count_with_bridge_searches) {
    add_boards(2);
    const discovery_result result = run_discovery();
    EXPECT_EQ(result.found, 2U);
    // A count of 2 makes the walk search index 1, then index 0. For each index the order is
    // search, register 0x2C, register 0x18, open; a device is opened only after both registers
    // have been read.
    EXPECT_THAT(trace(), ElementsAre("count 9050/10B5 any:any ''",  //
                                     "find 1 9050/10B5 any:any ''", //
                                     "config 1:1 0x2C", "config 1:1 0x18", "open 1:1",
                                     "find 0 9050/10B5 any:any ''", //
                                     "config 1:0 0x2C", "config 1:0 0x18", "open 1:0"));
}

TEST_F(discovery, stores_boards_in_descending_sdk_index_order) {
    add_boards(3);
    const discovery_result result = run_discovery();
    // boards() puts index i at 0x1000 + 0x100 * i, so index 2, visited first, gives 0x1200 in
    // entry 0.
    EXPECT_THAT(result.io_bases, ElementsAre(0x1200, 0x1100, 0x1000));
    EXPECT_THAT(result.handles, ElementsAre(opened_at(2), opened_at(1), opened_at(0)));
}

TEST_F(discovery, failing_counting_search_finds_nothing) {
    add_boards(3, failing("fault count-search"));
    EXPECT_EQ(run_discovery().found, 0U);
    // The one call is the counting search itself; after its failure no index may be searched,
    // although three boards are there.
    EXPECT_EQ(calls().size(), 1U);
}

TEST_F(discovery, zero_count_makes_no_per_index_search) {
    add_boards(3, "fault count-search lies 0\n");
    EXPECT_EQ(run_discovery().found, 0U);
    EXPECT_EQ(calls().size(), 1U);
}

TEST_F(discovery, identity_test_looks_only_at_the_upper_half_of_register_2c) {
    struct identity_case {
        uint32_t subsystem_register;
        bool accepted;
    };
    // Only the upper 16 bits decide: 0x249610B5 has 0x2496 there and passes, while 0x00002496 has
    // it in the lower half and is refused. 0x34960000 differs from an accepted value in a single
    // bit.
    const identity_case cases[] = {
        {0x24960000, true},  {0x249610B5, true},  {0x2496FFFF, true},
        {0x24950000, false}, {0x00002496, false}, {0x10B52496, false},
        {0xFFFF2496, false}, {0x34960000, false}, {0x00000000, false},
    };
    for (const identity_case &test : cases) {
        SetUp();
        // Every case gets its own bus and record, so the reads counted below belong to this case
        // alone. The register value goes in as decimal text.
        use_bus("board 0x2000\nregister 0 0x2C " + std::to_string(test.subsystem_register));
        const discovery_result result = run_discovery();
        EXPECT_EQ(result.found, test.accepted ? 1U : 0U)
            << std::hex << "register 0x2C = 0x" << test.subsystem_register;
        // An accepted device costs two reads, 0x2C and then 0x18; a refused one stops after the
        // first.
        EXPECT_EQ(calls_of(zelk_sim::call_kind::config_read).size(), test.accepted ? 2U : 1U)
            << "register 0x18 is read only after the identity test passed";
    }
}

TEST_F(discovery, window_test_and_io_base_come_from_the_low_bits_of_bar2) {
    struct window_case {
        uint32_t bar2_register;
        bool accepted;
        uint16_t io_base;
    };
    // Bit 0 must be set for the window to be accepted, and the base is the low 16 bits with bit 0
    // cleared: 0xABCD1231 gives 0x1231 and then 0x1230. A base of 0 is still accepted, as
    // 0x00000001 shows, while 0xFFFFFFFE fails on bit 0 alone.
    const window_case cases[] = {
        {0x0000E001, true, 0xE000}, {0x0000E003, true, 0xE002}, // bit 1 stays
        {0xABCD1231, true, 0x1230},                             // bits 16 up dropped
        {0xFFFFFFFF, true, 0xFFFE}, {0x00000001, true, 0x0000}, {0x0000E000, false, 0},
        {0xFFFFFFFE, false, 0},     {0x00000000, false, 0},
    };
    for (const window_case &test : cases) {
        SetUp();
        use_bus("board 0x2000\nregister 0 0x18 " + std::to_string(test.bar2_register));
        const discovery_result result = run_discovery();
        // An assertion that stops the test, because io_bases[0] below does not exist when nothing
        // was found.
        ASSERT_EQ(result.found, test.accepted ? 1U : 0U)
            << std::hex << "BAR2 = 0x" << test.bar2_register;
        if (test.accepted) {
            EXPECT_EQ(result.io_bases[0], test.io_base) << std::hex << test.bar2_register;
        } else {
            EXPECT_TRUE(calls_of(zelk_sim::call_kind::open).empty());
        }
    }
}

TEST_F(discovery, failed_sdk_steps_skip_only_their_own_index) {
    struct failure_case {
        const char *step;
        const char *fault;
        std::vector<std::string> calls_for_index_1;
    };
    // Each fault hits index 1, the middle of three boards, at a later step than the one before.
    // The expected calls for that index end with the failing call, which is recorded too.
    const failure_case cases[] = {
        {"per-index search", "fault index-search 1", {"find 1 9050/10B5 any:any ''"}},
        {"register 0x2C read",
         "fault config-read 1 0x2C",
         {"find 1 9050/10B5 any:any ''", "config 1:1 0x2C"}},
        {"register 0x18 read",
         "fault config-read 1 0x18",
         {"find 1 9050/10B5 any:any ''", "config 1:1 0x2C", "config 1:1 0x18"}},
        {"open",
         "fault open 1",
         {"find 1 9050/10B5 any:any ''", "config 1:1 0x2C", "config 1:1 0x18", "open 1:1"}},
    };
    for (const failure_case &test : cases) {
        SetUp();
        add_boards(3, failing(test.fault));
        const discovery_result result = run_discovery();
        // Index 0 moves up into entry 1 right behind index 2, so a skipped board leaves no gap.
        EXPECT_THAT(result.io_bases, ElementsAre(0x1200, 0x1000)) << test.step;
        EXPECT_THAT(result.handles, ElementsAre(opened_at(2), opened_at(0))) << test.step;
        // Indices 2 and 0 must show the full sequence in every case; only the part between them
        // varies with the failing step.
        std::vector<std::string> expected = {"count 9050/10B5 any:any ''",
                                             "find 2 9050/10B5 any:any ''", "config 1:2 0x2C",
                                             "config 1:2 0x18", "open 1:2"};
        expected.insert(expected.end(), test.calls_for_index_1.begin(),
                        test.calls_for_index_1.end());
        for (const char *line :
             {"find 0 9050/10B5 any:any ''", "config 1:0 0x2C", "config 1:0 0x18", "open 1:0"}) {
            expected.emplace_back(line);
        }
        EXPECT_THAT(trace(), ElementsAreArray(expected)) << test.step;
    }
}

TEST_F(discovery, failed_read_skips_whatever_value_it_returned) {
    add_boards(1, failing("fault config-read 0 0x18")); // the value itself would pass
    EXPECT_EQ(run_discovery().found, 0U);
    EXPECT_TRUE(calls_of(zelk_sim::call_kind::open).empty());
}

TEST_F(discovery, failed_open_hands_its_slot_to_the_next_board) {
    add_boards(3, failing("fault open 2")); // the first board the walk visits
    const discovery_result result = run_discovery();
    EXPECT_THAT(result.io_bases, ElementsAre(0x1100, 0x1000));
    // Entry 0 holds the handle of index 1. Base and handle have to move up together, or a board
    // would be paired with another one's handle.
    EXPECT_THAT(result.handles, ElementsAre(opened_at(1), opened_at(0)));
}

TEST_F(discovery, full_arrays_skip_the_lowest_indices_but_the_walk_reaches_zero) {
    add_boards(10);
    const discovery_result result = run_discovery(8);
    EXPECT_EQ(result.found, 8U);
    EXPECT_THAT(result.handles,
                ElementsAre(opened_at(9), opened_at(8), opened_at(7), opened_at(6), opened_at(5),
                            opened_at(4), opened_at(3), opened_at(2)));
    EXPECT_EQ(calls_of(zelk_sim::call_kind::open).size(), 8U);
    // All ten indices have both registers read, but only eight are opened. The capacity therefore
    // holds back the open, not the search or the reads.
    EXPECT_EQ(calls_of(zelk_sim::call_kind::config_read).size(), 20U);
    const std::vector<std::string> lines = trace();
    // The last six calls are those for indices 1 and 0, which met full arrays: both pass through
    // the reads and neither is opened.
    EXPECT_THAT(std::vector<std::string>(lines.end() - 6, lines.end()),
                ElementsAre("find 1 9050/10B5 any:any ''", "config 1:1 0x2C", "config 1:1 0x18",
                            "find 0 9050/10B5 any:any ''", "config 1:0 0x2C", "config 1:0 0x18"));
}

TEST_F(discovery, other_devices_of_the_bridge_maker_listed_first_push_no_board_out) {
    // A PCIe-to-PCI bridge of the same maker (PEX 8112) and another vendor's device come first
    // in the SDK's list, as on an adapter card; the boards behind them (SDK indices 2 and 3,
    // slots 2 and 3) are all found.
    use_bus("device 0x10B5 0x8112\ndevice 0x8086 0x1234\n" + boards(2));
    const discovery_result result = run_discovery();
    // The index counts only devices that match the searched IDs, so the two devices in front take
    // none: index 1 is the board in slot 3 and index 0 the one in slot 2.
    EXPECT_THAT(result.io_bases, ElementsAre(0x1100, 0x1000));
    EXPECT_THAT(trace(), ElementsAre("count 9050/10B5 any:any ''",  //
                                     "find 1 9050/10B5 any:any ''", //
                                     "config 1:3 0x2C", "config 1:3 0x18", "open 1:3",
                                     "find 0 9050/10B5 any:any ''", //
                                     "config 1:2 0x2C", "config 1:2 0x18", "open 1:2"));
}

TEST_F(discovery, walk_goes_on_from_the_index_the_sdk_hands_back) {
    // An SDK that lowers the index makes the walk skip: 3 comes back as 2, so 1 is next.
    add_boards(4, "fault index-search 3 hands-back 2\n");
    const discovery_result result = run_discovery();
    // The board found by the search for 3 is still opened as the one in slot 3; the index handed
    // back affects only where the walk goes next. It continues at 2 - 1 = 1, so index 2 is never
    // visited.
    EXPECT_THAT(result.handles, ElementsAre(opened_at(3), opened_at(1), opened_at(0)));
}

TEST_F(discovery, an_sdk_that_raises_the_index_cannot_stall_the_walk) {
    add_boards(3, "fault index-search 0 hands-back 5\n"
                  "fault index-search 1 hands-back 6\n"
                  "fault index-search 2 hands-back 7\n");
    const discovery_result result = run_discovery();
    // Index 2 comes back as 7, yet 1 is searched next. Following the raised index would send the
    // walk upward again and could keep it from ending; here each board is opened once.
    EXPECT_THAT(result.handles, ElementsAre(opened_at(2), opened_at(1), opened_at(0)));
}

TEST_F(discovery, a_negative_index_handed_back_ends_the_walk) {
    // Read as signed 32-bit numbers, these are -1 and the lowest possible value, the two ends of
    // the negative range.
    for (const uint32_t handed_back : {0xFFFFFFFFU, 0x80000000U}) {
        add_boards(3, "fault index-search * hands-back " + std::to_string(handed_back));
        const discovery_result result = run_discovery();
        // The board found by that search is still checked and opened; the negative index stops
        // only what would follow it.
        EXPECT_THAT(result.handles, ElementsAre(opened_at(2))) << handed_back;
        // The two searches are the counting one and the one for index 2.
        EXPECT_EQ(calls_of(zelk_sim::call_kind::find).size(), 2U) << handed_back;
    }
}

} // namespace
