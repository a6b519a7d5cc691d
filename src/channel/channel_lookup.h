// The checks every single-channel operation makes first: board index, channel index and, for
// all but configuration, that the channel is configured.
#ifndef ZELK_CHANNEL_CHANNEL_LOOKUP_H
#define ZELK_CHANNEL_CHANNEL_LOOKUP_H

#include "registry/board_table.h"

#include <cstdint>

bool board_index_valid(int32_t board);

// The channel's record when both indices are valid, else null.
channel_record *addressed_channel(int32_t board, int32_t channel);

// The channel's record when both indices are valid and the channel is configured, else null.
channel_record *configured_channel(int32_t board, int32_t channel);

#endif
