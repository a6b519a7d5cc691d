// SPDX-License-Identifier: MIT
#include "channel/channel_lookup.h"
#include "channel/checked_channel.h"
#include "channel/ready_wait.h"

namespace {

constexpr int32_t REFUSED = -1;

// True when `now` lies at most READY_WAIT_MS from `then` on the wrapping tick counter, before
// or after it: the difference modulo 2^32, read as a signed 32-bit number, is within
// [-READY_WAIT_MS, READY_WAIT_MS].
bool within_ready_wait(uint32_t now, uint32_t then) {
    return now - then + READY_WAIT_MS <= 2 * READY_WAIT_MS;
}

// zelk_get_count's reading, then zelk_start's restart with the stored parameter.
int32_t step_ready_channel(channel_block block, channel_record &record, int32_t *count_out) {
    const int32_t count = checked_count(block);
    if (count >= 0) {
        *count_out = count; // delivered before the restart clears the board's count
    }
    return checked_start(block, record);
}

int32_t step_waiting_channel(channel_block block, channel_record &record) {
    const auto now = static_cast<uint32_t>(GetTickCount());
    if (within_ready_wait(now, record.started_at)) {
        return 1;
    }
    return checked_start(block, record);
}

// One automatic step of a configured channel: a ready one delivers its count and restarts, a
// waiting one restarts once its wait is over.
int32_t automatic_step(channel_block block, channel_record &record, int32_t *count_out) {
    if (block_ready(block)) {
        return step_ready_channel(block, record, count_out);
    }
    return step_waiting_channel(block, record);
}

} // namespace

extern "C" int32_t ZELK_CALL zelk_auto_count_channel(int32_t board, int32_t channel,
                                                     int32_t *count_out) {
    channel_record *record = configured_channel(board, channel);
    if (record == nullptr || count_out == nullptr) {
        return REFUSED;
    }
    return automatic_step(block_of(board, channel), *record, count_out);
}

extern "C" int32_t ZELK_CALL zelk_auto_counts_board(int32_t board, int32_t *counts_out) {
    if (!board_index_valid(board) || counts_out == nullptr) {
        return REFUSED;
    }
    for (int32_t channel = 0; channel < CHANNELS_PER_BOARD; ++channel) {
        channel_record &record = board_table[board].channels[channel];
        if (record.mode != 0) {
            (void)automatic_step(block_of(board, channel), record, &counts_out[channel]);
        }
    }
    return 1;
}
