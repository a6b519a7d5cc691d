// SPDX-License-Identifier: MIT
#include "channel/channel_lookup.h"
#include "channel/register_access.h"

// A ready channel's count is frozen, so its first pair of readings agrees; pairs disagree only
// while the count still moves. 16 attempts ride out a count that settles within 15 pairs and
// bound the worst case, a count that never holds still, at 97 port accesses (about 0.1 ms on
// a real bus) before the call gives up.
constexpr int32_t MAX_COUNT_ATTEMPTS = 16;

constexpr int32_t REFUSED = -1;
constexpr int32_t NO_STABLE_COUNT = -1;

namespace {

// Inline: a ready count takes two readings per attempt, and out of line each reading paid for
// saving and restoring five registers, a sixth of an automatic step's own instructions.
inline int32_t read_count_once(int32_t board, int32_t channel) {
    const uint32_t byte_0 = read_channel_register(board, channel, COUNT_BYTE_0_OFFSET);
    const uint32_t byte_1 = read_channel_register(board, channel, COUNT_BYTE_1_OFFSET);
    const uint32_t byte_2 = read_channel_register(board, channel, COUNT_BYTE_2_OFFSET);
    return static_cast<int32_t>(byte_0 | (byte_1 << 8U) | (byte_2 << 16U));
}

int32_t read_stable_count(int32_t board, int32_t channel) {
    for (int32_t attempt = 0; attempt < MAX_COUNT_ATTEMPTS; ++attempt) {
        const int32_t first = read_count_once(board, channel);
        if (read_count_once(board, channel) == first) {
            return first;
        }
    }
    return NO_STABLE_COUNT;
}

} // namespace

extern "C" int32_t ZELK_CALL zelk_get_status(int32_t board, int32_t channel) {
    if (configured_channel(board, channel) == nullptr) {
        return REFUSED;
    }
    return read_channel_register(board, channel, STATUS_CONTROL_OFFSET);
}

extern "C" int32_t ZELK_CALL zelk_isready(int32_t board, int32_t channel) {
    const int32_t status = zelk_get_status(board, channel);
    if (status == REFUSED) {
        return REFUSED;
    }
    return (static_cast<uint32_t>(status) & READY_BIT) != 0 ? 1 : 0;
}

extern "C" int32_t ZELK_CALL zelk_get_count(int32_t board, int32_t channel) {
    if (configured_channel(board, channel) == nullptr) {
        return REFUSED;
    }
    // The status read of zelk_isready, without its checks, which have just passed.
    if (channel_ready(board, channel)) {
        return read_stable_count(board, channel);
    }
    return read_count_once(board, channel);
}
