// SPDX-License-Identifier: MIT
#include "channel/channel_lookup.h"
#include "channel/channel_rules.h"
#include "channel/register_access.h"
#include "platform/tick_count.h"

namespace {

// A channel that has not become ready is left alone for this long after its last start.
constexpr uint32_t READY_WAIT_MS = 20;

constexpr int32_t REFUSED = -1;

// |now - then| on the wrapping tick counter: the difference modulo 2^32 read as a signed
// 32-bit number, so 2^31 is the largest distance.
uint32_t tick_distance(uint32_t now, uint32_t then) {
    const uint32_t forward = now - then;
    const uint32_t backward = then - now;
    return forward < backward ? forward : backward;
}

int32_t step_ready_channel(int32_t board, int32_t channel, int32_t *count_out) {
    const int32_t count = zelk_get_count(board, channel);
    if (count >= 0) {
        *count_out = count; // delivered before the restart clears the board's count
    }
    return zelk_start(board, channel, KEEP_STORED_PARAM);
}

int32_t step_waiting_channel(int32_t board, int32_t channel, const channel_record &record) {
    const auto now = static_cast<uint32_t>(GetTickCount());
    if (tick_distance(now, record.started_at) <= READY_WAIT_MS) {
        return 1;
    }
    return zelk_start(board, channel, KEEP_STORED_PARAM);
}

} // namespace

extern "C" int32_t ZELK_CALL zelk_auto_count_channel(int32_t board, int32_t channel,
                                                     int32_t *count_out) {
    const channel_record *record = configured_channel(board, channel);
    if (record == nullptr || count_out == nullptr) {
        return REFUSED;
    }
    // The status read of zelk_get_status, without its checks: they are the ones above.
    if (channel_ready(board, channel)) {
        return step_ready_channel(board, channel, count_out);
    }
    return step_waiting_channel(board, channel, *record);
}

extern "C" int32_t ZELK_CALL zelk_auto_counts_board(int32_t board, int32_t *counts_out) {
    if (!board_index_valid(board) || counts_out == nullptr) {
        return REFUSED;
    }
    for (int32_t channel = 0; channel < CHANNELS_PER_BOARD; ++channel) {
        (void)zelk_auto_count_channel(board, channel, &counts_out[channel]);
    }
    return 1;
}
