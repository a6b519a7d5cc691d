/* SPDX-License-Identifier: MIT */
// What the exported channel functions do once their checks have passed: each exported function
// checks its board, channel and configuration once and then works through these, so an
// automatic step, which reads a count and restarts the channel, does not check again for each.
// Inline, because the step is the library's hot path.
#ifndef ZELK_CHANNEL_CHECKED_CHANNEL_H
#define ZELK_CHANNEL_CHECKED_CHANNEL_H

#include "channel/channel_rules.h"
#include "channel/register_access.h"
#include "platform/tick_count.h"
#include "registry/board_table.h"

#include <cstdint>

// A ready channel's count is frozen, so its first pair of readings agrees; pairs disagree only
// while the count still moves. 16 attempts ride out a count that settles within 15 pairs and
// bound the worst case, a count that never holds still, at 97 port accesses (about 0.1 ms on
// a real bus) before the call gives up.
constexpr int32_t MAX_COUNT_ATTEMPTS = 16;
constexpr int32_t NO_STABLE_COUNT = -1;

inline int32_t read_count_once(channel_block block) {
    const uint32_t byte_0 = read_register(block, COUNT_BYTE_0_OFFSET);
    const uint32_t byte_1 = read_register(block, COUNT_BYTE_1_OFFSET);
    const uint32_t byte_2 = read_register(block, COUNT_BYTE_2_OFFSET);
    return static_cast<int32_t>(byte_0 | (byte_1 << 8U) | (byte_2 << 16U));
}

inline int32_t read_stable_count(channel_block block) {
    for (int32_t attempt = 0; attempt < MAX_COUNT_ATTEMPTS; ++attempt) {
        const int32_t first = read_count_once(block);
        if (read_count_once(block) == first) {
            return first;
        }
    }
    return NO_STABLE_COUNT;
}

// zelk_get_count's reading: one status read, then a stable count of a ready channel or a
// single reading of a running one.
inline int32_t checked_count(channel_block block) {
    if (block_ready(block)) {
        return read_stable_count(block);
    }
    return read_count_once(block);
}

// zelk_start's restart with the parameter the record holds: the control byte, then the time.
inline int32_t checked_start(channel_block block, channel_record &record) {
    write_register(block, STATUS_CONTROL_OFFSET, control_byte(record.mode, record.mode_param));
    record.started_at = static_cast<uint32_t>(GetTickCount());
    return 1;
}

#endif
