// SPDX-License-Identifier: MIT
// The board table's lifecycle: discovery, rediscovery, and the loader notifications.
#include "library_fixture.h"
#include "registry/loader_notification.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

class board_table_lifecycle : public library_test {};

void add_boards(uint32_t boards) {
    for (uint32_t index = 0; index < boards; ++index) {
        fake::bus().devices.push_back(
            fake::counter_board(index, static_cast<uint16_t>(0x1000 + 0x100 * index)));
    }
}

channel_record configured_record() {
    return channel_record{1, 7, 2.5F, -1.0F, 3.0F, 12345};
}

TEST_F(board_table_lifecycle, empty_bus_loads_with_no_boards_and_refuses_board_zero) {
    fake::device other = fake::counter_board(0, 0x1000);
    other.subsystem_register = 0x12340000;
    fake::bus().devices.push_back(other);
    EXPECT_EQ(handle_loader_notification(LOADER_PROCESS_ATTACH), 1);
    EXPECT_EQ(board_count, 0);
    EXPECT_EQ(zelk_available_boards(), 0);
    fake::clear_calls();
    int32_t slot = -1;
    EXPECT_EQ(zelk_configure_channel(0, 0, 1, 1, 1.0F, 0.0F, 0.0F), 0);
    EXPECT_EQ(zelk_start(0, 0, -1), 0);
    EXPECT_EQ(zelk_get_status(0, 0), -1);
    EXPECT_EQ(zelk_auto_count_channel(0, 0, &slot), -1);
    EXPECT_TRUE(fake::bus().calls.empty());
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
    EXPECT_THAT(handles, ElementsAre(102U, 101U, 100U));
}

TEST_F(board_table_lifecycle, more_boards_than_slots_keeps_eight) {
    add_boards(11);
    EXPECT_EQ(zelk_available_boards(), 8);
    EXPECT_EQ(board_count, 8);
    EXPECT_EQ(board_table[7].device_handle, 103U);
}

TEST_F(board_table_lifecycle, rediscovery_closes_the_previous_boards_first) {
    add_boards(3);
    ASSERT_EQ(zelk_available_boards(), 3);
    fake::clear_calls();
    ASSERT_EQ(zelk_available_boards(), 3);
    const std::vector<std::string> trace = fake::trace();
    ASSERT_GE(trace.size(), 4U);
    EXPECT_THAT(std::vector<std::string>(trace.begin(), trace.begin() + 4),
                ElementsAre("close 102", "close 101", "close 100", "count 9050/10B5 any:any ''"));
}

TEST_F(board_table_lifecycle, rediscovery_unconfigures_every_channel_and_keeps_its_settings) {
    add_boards(2);
    ASSERT_EQ(zelk_available_boards(), 2);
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
    EXPECT_EQ(zelk_get_status(0, 0), -1);
}

TEST_F(board_table_lifecycle, shrinking_rediscovery_clears_the_records_above_but_keeps_handles) {
    add_boards(5);
    ASSERT_EQ(zelk_available_boards(), 5);
    fake::bus().devices.resize(2);
    fake::clear_calls();
    EXPECT_EQ(zelk_available_boards(), 2);
    EXPECT_EQ(fake::calls_of(fake::call_kind::close).size(), 5U);
    for (int32_t board = 2; board < 5; ++board) {
        EXPECT_EQ(board_table[board].io_base, 0) << board;
        EXPECT_EQ(board_table[board].device_handle, static_cast<sdk_handle>(104 - board));
        for (const channel_record &channel : board_table[board].channels) {
            EXPECT_EQ(channel.mode, 0);
        }
    }
    EXPECT_EQ(zelk_configure_channel(2, 0, 1, 1, 1.0F, 0.0F, 0.0F), 0);

    fake::clear_calls();
    EXPECT_EQ(handle_loader_notification(LOADER_PROCESS_DETACH), 1);
    EXPECT_THAT(fake::trace(), ElementsAre("close 101", "close 100"));
}

TEST_F(board_table_lifecycle, process_detach_closes_in_ascending_order_and_resets_nothing) {
    add_boards(3);
    ASSERT_EQ(zelk_available_boards(), 3);
    board_table[1].channels[2] = configured_record();
    fake::clear_calls();
    EXPECT_EQ(handle_loader_notification(LOADER_PROCESS_DETACH), 1);
    EXPECT_THAT(fake::trace(), ElementsAre("close 102", "close 101", "close 100"));
    EXPECT_EQ(board_count, 3);
    EXPECT_EQ(board_table[0].device_handle, 102U);
    EXPECT_EQ(board_table[1].channels[2].mode, 1);
}

TEST_F(board_table_lifecycle, process_detach_with_no_boards_closes_nothing) {
    EXPECT_EQ(handle_loader_notification(LOADER_PROCESS_DETACH), 1);
    EXPECT_TRUE(fake::bus().calls.empty());
}

TEST_F(board_table_lifecycle, thread_notifications_do_nothing) {
    add_boards(2);
    ASSERT_EQ(zelk_available_boards(), 2);
    board_table[0].channels[0] = configured_record();
    fake::clear_calls();
    for (uint32_t reason : {LOADER_THREAD_ATTACH, LOADER_THREAD_DETACH}) {
        EXPECT_EQ(handle_loader_notification(reason), 1);
    }
    EXPECT_TRUE(fake::bus().calls.empty());
    EXPECT_EQ(board_count, 2);
    EXPECT_EQ(board_table[0].channels[0].mode, 1);
}

} // namespace
