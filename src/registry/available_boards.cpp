// SPDX-License-Identifier: MIT
#include "registry/board_discovery.h"
#include "registry/board_table.h"

namespace {

// Records below `found` take the boards discovery found; the others are emptied but keep their
// handles, which no operation reads above board_count. Every channel becomes unconfigured; the
// channels' other fields are left as they are, for no operation reads them while the channel's
// mode is 0.
void fill_board_table(int32_t found, const uint16_t *io_bases, const sdk_handle *handles,
                      const board_location *locations) {
    int32_t board = 0;
    for (board_record &record : board_table) {
        for (channel_record &channel : record.channels) {
            channel.mode = 0;
        }
        if (board < found) {
            record.io_base = io_bases[board];
            record.device_handle = handles[board];
            record.location = locations[board];
        } else {
            record.io_base = 0;
            record.location = {};
        }
        ++board;
    }
}

} // namespace

extern "C" int32_t ZELK_CALL zelk_available_boards(void) {
    lock_discovery();
    // The previous discovery's handles are closed first: reopening a board that is still open
    // may fail and drop it from the table, and the old handles would leak on every call.
    close_discovered_boards();
    // No operation reads the table while board_count is 0, so it is emptied and filled in one
    // pass once discovery is done. Only the entries discovery stores are read.
    board_count = 0;
    uint16_t io_bases[MAX_BOARDS];
    sdk_handle handles[MAX_BOARDS];
    board_location locations[MAX_BOARDS];
    const auto found =
        static_cast<int32_t>(discover_boards(io_bases, handles, locations, MAX_BOARDS));
    fill_board_table(found, io_bases, handles, locations);
    board_count = found;
    unlock_discovery();
    return found;
}
