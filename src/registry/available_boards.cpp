// SPDX-License-Identifier: MIT
#include "registry/board_discovery.h"
#include "registry/board_table.h"

namespace {

// Every channel becomes unconfigured; handles and the channels' other fields are left as they
// are, for no operation reads them while the channel's mode is 0.
void clear_board_table() {
    for (board_record &record : board_table) {
        record.io_base = 0;
        record.location = {};
        for (channel_record &channel : record.channels) {
            channel.mode = 0;
        }
    }
}

} // namespace

extern "C" int32_t ZELK_CALL zelk_available_boards(void) {
    // The previous discovery's handles are closed first: reopening a board that is still open
    // may fail and drop it from the table, and the old handles would leak on every call.
    close_discovered_boards();
    clear_board_table();
    board_count = 0;

    uint16_t io_bases[MAX_BOARDS] = {};
    sdk_handle handles[MAX_BOARDS] = {};
    board_location locations[MAX_BOARDS] = {};
    const auto found =
        static_cast<int32_t>(discover_boards(io_bases, handles, locations, MAX_BOARDS));
    board_count = found;
    for (int32_t board = 0; board < found; ++board) {
        board_table[board].io_base = io_bases[board];
        board_table[board].device_handle = handles[board];
        board_table[board].location = locations[board];
    }
    return found;
}
