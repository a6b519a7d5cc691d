// SPDX-License-Identifier: MIT
#include "channel/channel_lookup.h"
#include "channel/checked_channel.h"

extern "C" int32_t ZELK_CALL zelk_start(int32_t board, int32_t channel, int32_t mode_param) {
    channel_record *record = configured_channel(board, channel);
    if (record == nullptr) {
        return 0;
    }
    const channel_block block = block_of(board, channel);
    // A parameter the mode does not admit is dropped, not refused: 20 on a mode 1 channel starts
    // it with the stored one.
    if (mode_param != KEEP_STORED_PARAM && mode_param_valid(record->mode, mode_param) != 0) {
        record->mode_param = mode_param;
    }
    // Reads the parameter from the record, so it must be stored before this.
    return checked_start(block, *record);
}
