/*
 * Turns board and channel indices into table records, each check building on the one before.
 */
#include "channel/channel_lookup.h"

bool board_index_valid(int32_t board) {
    return board >= 0 && board < board_count;
}

channel_record *addressed_channel(int32_t board, int32_t channel) {
    if (!board_index_valid(board) || channel < 0 || channel >= CHANNELS_PER_BOARD) {
        return nullptr;
    }
    return &board_table[board].channels[channel];
}

channel_record *configured_channel(int32_t board, int32_t channel) {
    channel_record *record = addressed_channel(board, channel);
    // The null test must come first; mode 0 marks an unconfigured channel.
    return (record != nullptr && record->mode != 0) ? record : nullptr;
}
