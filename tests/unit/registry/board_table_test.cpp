// SPDX-License-Identifier: MIT
// The board table's lifecycle: discovery, rediscovery, and the loader notifications.
#include "library_fixture.h"
#include "registry/loader_notification.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// These tests work on the library's global board_table and board_count, which library_test::SetUp
// zeroes before each test. The table is filled through zelk_available_boards or a process attach,
// and add_boards has to shape the bus before either.
class board_table_lifecycle : public library_test {
protected:
    void add_boards(int count) { use_bus(boards(count)); }

    // The trace line of closing the handle.
    static std::string close_of(sdk_handle handle) { return "close " + std::to_string(handle); }
};

// A channel as it looks in use: mode 1 makes it configured, and no field is 0, so a field that
// gets cleared is noticed.
channel_record configured_record() {
    return channel_record{1, 7, 2.5F, -1.0F, 3.0F, 12345};
}

TEST_F(board_table_lifecycle, empty_bus_loads_with_no_boards_and_refuses_board_zero) {
    use_bus("bridge 0x1234 0x1000\n"); // a 9050 bridge that is no counter board
    EXPECT_EQ(handle_loader_notification(LOADER_PROCESS_ATTACH), 1);
    EXPECT_EQ(board_count, 0);
    EXPECT_EQ(zelk_available_boards(), 0);
    // Drops the discovery's own calls, so the empty record at the end speaks only for the refused
    // functions.
    clear_calls();
    int32_t slot = -1;
    EXPECT_EQ(zelk_configure_channel(0, 0, 1, 1, 1.0F, 0.0F, 0.0F), 0);
    EXPECT_EQ(zelk_start(0, 0, -1), 0);
    EXPECT_EQ(zelk_get_status(0, 0), -1);
    EXPECT_EQ(zelk_auto_count_channel(0, 0, &slot), -1);
    EXPECT_TRUE(calls().empty());
}

TEST_F(board_table_lifecycle, process_attach_fills_the_table_in_discovery_order) {
    add_boards(3);
    EXPECT_EQ(handle_loader_notification(LOADER_PROCESS_ATTACH), 1);
    EXPECT_EQ(board_count, 3);
    const uint16_t io_bases[] = {board_table[0].io_base, board_table[1].io_base,
                                 board_table[2].io_base};
    const sdk_handle handles[] = {board_table[0].device_handle, board_table[1].device_handle,
                                  board_table[2].device_handle};
    EXPECT_THAT(io_bases, ElementsAre(0x1200, 0x1100, 0x1000));
    EXPECT_THAT(handles, ElementsAre(opened_at(2), opened_at(1), opened_at(0)));
}

TEST_F(board_table_lifecycle, more_boards_than_slots_keeps_eight) {
    add_boards(11);
    EXPECT_EQ(zelk_available_boards(), 8);
    EXPECT_EQ(board_count, 8);
    // Of indices 10 down to 0 the first eight are kept, so the last slot holds index 10 - 7 = 3.
    EXPECT_EQ(board_table[7].device_handle, opened_at(3));
}

TEST_F(board_table_lifecycle, rediscovery_closes_the_previous_boards_first) {
    add_boards(3);
    ASSERT_EQ(zelk_available_boards(), 3);
    // Taken before the record is cleared, because opened_at looks the handles up in it.
    const sdk_handle first[] = {opened_at(2), opened_at(1), opened_at(0)};
    clear_calls();
    ASSERT_EQ(zelk_available_boards(), 3);
    const std::vector<std::string> lines = trace();
    // Guards the iterator range below, which needs four lines.
    ASSERT_GE(lines.size(), 4U);
    // All closes come before the counting search, in table order, so no old handle is still open
    // when the new search starts.
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 4),
                ElementsAre(close_of(first[0]), close_of(first[1]), close_of(first[2]),
                            "count 9050/10B5 any:any ''"));
}

TEST_F(board_table_lifecycle, rediscovery_unconfigures_every_channel_and_keeps_its_settings) {
    add_boards(2);
    ASSERT_EQ(zelk_available_boards(), 2);
    // Fills every record of the table, also those beyond the two boards found, so the check below
    // covers the unused ones as well.
    for (board_record &record : board_table) {
        for (channel_record &channel : record.channels) {
            channel = configured_record();
        }
    }
    ASSERT_EQ(zelk_available_boards(), 2);
    for (const board_record &record : board_table) {
        for (const channel_record &channel : record.channels) {
            EXPECT_EQ(channel.mode, 0);
            EXPECT_EQ(channel.mode_param, 7);
            EXPECT_EQ(channel.mode_value, 2.5F);
            EXPECT_EQ(channel.extra_value_1, -1.0F);
            EXPECT_EQ(channel.extra_value_2, 3.0F);
            EXPECT_EQ(channel.started_at, 12345U);
        }
    }
    // Board 0 exists again, but its channel has mode 0 and is refused until it is configured anew.
    EXPECT_EQ(zelk_get_status(0, 0), -1);
}

TEST_F(board_table_lifecycle, shrinking_rediscovery_clears_the_records_above_but_keeps_handles) {
    add_boards(5);
    ASSERT_EQ(zelk_available_boards(), 5);
    const sdk_handle first[] = {opened_at(4), opened_at(3), opened_at(2), opened_at(1),
                                opened_at(0)};
    // The three boards at the highest indices go; the bus keeps counting its handles on.
    bus().load(boards(2));
    bus().use_virtual_clock(0);
    clear_calls();
    EXPECT_EQ(zelk_available_boards(), 2);
    // All five old handles are closed, although only two boards come back.
    EXPECT_EQ(calls_of(zelk_sim::call_kind::close).size(), 5U);
    for (int32_t board = 2; board < 5; ++board) {
        EXPECT_EQ(board_table[board].io_base, 0) << board;
        // The handle left here is already closed. A nonzero handle therefore does not mean an open
        // board; only the records below board_count are live.
        EXPECT_EQ(board_table[board].device_handle, first[board]);
        for (const channel_record &channel : board_table[board].channels) {
            EXPECT_EQ(channel.mode, 0);
        }
    }
    // Board 2 lies outside the new count of 2 and is refused despite the handle still in its
    // record.
    EXPECT_EQ(zelk_configure_channel(2, 0, 1, 1, 1.0F, 0.0F, 0.0F), 0);

    // The record was cleared before the rediscovery, so these are the handles of the new opens.
    const sdk_handle second[] = {opened_at(1), opened_at(0)};
    clear_calls();
    EXPECT_EQ(handle_loader_notification(LOADER_PROCESS_DETACH), 1);
    // Only two closes: the old handles in records 2 to 4 must not be closed a second time.
    EXPECT_THAT(trace(), ElementsAre(close_of(second[0]), close_of(second[1])));
}

TEST_F(board_table_lifecycle, process_detach_closes_in_ascending_order_and_resets_nothing) {
    add_boards(3);
    ASSERT_EQ(zelk_available_boards(), 3);
    board_table[1].channels[2] = configured_record();
    const sdk_handle opened[] = {opened_at(2), opened_at(1), opened_at(0)};
    clear_calls();
    EXPECT_EQ(handle_loader_notification(LOADER_PROCESS_DETACH), 1);
    EXPECT_THAT(trace(),
                ElementsAre(close_of(opened[0]), close_of(opened[1]), close_of(opened[2])));
    // Detach leaves count, handles and channel settings as they were, so after it the table still
    // names handles that are closed.
    EXPECT_EQ(board_count, 3);
    EXPECT_EQ(board_table[0].device_handle, opened[0]);
    EXPECT_EQ(board_table[1].channels[2].mode, 1);
}

TEST_F(board_table_lifecycle, process_detach_with_no_boards_closes_nothing) {
    EXPECT_EQ(handle_loader_notification(LOADER_PROCESS_DETACH), 1);
    // SetUp left board_count at 0, so there is no handle to close.
    EXPECT_TRUE(calls().empty());
}

TEST_F(board_table_lifecycle, thread_notifications_do_nothing) {
    add_boards(2);
    ASSERT_EQ(zelk_available_boards(), 2);
    board_table[0].channels[0] = configured_record();
    clear_calls();
    for (uint32_t reason : {LOADER_THREAD_ATTACH, LOADER_THREAD_DETACH}) {
        EXPECT_EQ(handle_loader_notification(reason), 1);
    }
    // A thread that starts or ends must not touch the boards, which the rest of the process goes
    // on using.
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(board_count, 2);
    EXPECT_EQ(board_table[0].channels[0].mode, 1);
}

} // namespace
