// SPDX-License-Identifier: MIT
#include "channel/channel_lookup.h"
#include "channel/checked_channel.h"

constexpr int32_t REFUSED = -1;

extern "C" int32_t ZELK_CALL zelk_get_status(int32_t board, int32_t channel) {
    if (configured_channel(board, channel) == nullptr) {
        return REFUSED;
    }
    // The byte widens to 0 to 255, so it never collides with REFUSED.
    return read_register(block_of(board, channel), STATUS_CONTROL_OFFSET);
}

extern "C" int32_t ZELK_CALL zelk_isready(int32_t board, int32_t channel) {
    if (configured_channel(board, channel) == nullptr) {
        return REFUSED;
    }
    // A failed read gives 0, whose bit 7 is clear, hence not ready.
    return block_ready(block_of(board, channel)) ? 1 : 0;
}

extern "C" int32_t ZELK_CALL zelk_get_count(int32_t board, int32_t channel) {
    if (configured_channel(board, channel) == nullptr) {
        return REFUSED;
    }
    // Can also answer -1, when 16 pairs of readings of a ready channel all disagree.
    return checked_count(block_of(board, channel));
}
