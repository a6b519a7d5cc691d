/* SPDX-License-Identifier: MIT */
// The checks every single-channel operation makes first: board index, channel index and, for
// all but configuration, that the channel is configured. Inline: each is a few instructions,
// made once at the start of every call.
#ifndef ZELK_CHANNEL_CHANNEL_LOOKUP_H
#define ZELK_CHANNEL_CHANNEL_LOOKUP_H

#include "registry/board_table.h"

#include <cstdint>

// The channel's record when both indices are valid, else null.
inline channel_record *addressed_channel(int32_t board, int32_t channel) {
    if (!board_index_valid(board) || channel < 0 || channel >= CHANNELS_PER_BOARD) {
        return nullptr;
    }
    return &board_table[board].channels[channel];
}

// The channel's record when both indices are valid and the channel is configured, else null.
inline channel_record *configured_channel(int32_t board, int32_t channel) {
    channel_record *record = addressed_channel(board, channel);
    return (record != nullptr && record->mode != 0) ? record : nullptr;
}

#endif
