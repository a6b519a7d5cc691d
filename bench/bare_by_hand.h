/* SPDX-License-Identifier: MIT */
// The bare loop, the second figure beside the checked reference (checked_by_hand.h): the same
// SDK calls and clock reads as the library, in straight code over a handle and I/O base the
// caller holds, with no board table and no argument checks: what is left of each operation once
// every check the library's contract requires is taken away. It still keeps the SDK's contract:
// a location record lies in a zero-filled area of SDK_LOCATION_AREA_SIZE bytes, and what the SDK
// fills in counts only with SDK_SUCCESS. And it gives up on a count that will not hold still, as
// a program that must not hang does.
#ifndef ZELK_BENCH_BARE_BY_HAND_H
#define ZELK_BENCH_BARE_BY_HAND_H

#include "sdk/bridge_sdk.h"

#include <cstdint>

namespace bare_by_hand {

constexpr uint32_t MAX_BOARDS = 8;
constexpr uint32_t CHANNELS_PER_BOARD = 4;

struct channel {
    sdk_handle handle;
    uint32_t block_port; // the channel's first register
    uint8_t control_byte;
    uint32_t started_at;
};

struct board {
    sdk_handle handle;
    uint32_t io_base;
};

struct bus {
    uint32_t board_count;
    board boards[MAX_BOARDS];
};

// Closes the previous discovery's boards, then finds and opens the counter boards, highest
// SDK index first, as the library does. Returns the number found.
uint32_t available_boards(bus &found);

// Keeps what a start needs, and stamps the start time one past the 20 ms wait.
void configure(channel &target, const board &on, uint32_t channel_index, uint8_t control_byte);

void start(channel &target);
uint32_t get_status(const channel &target);
uint32_t isready(const channel &target);
constexpr int32_t NO_STABLE_COUNT = -1;

// A running channel's count read once; a ready one's read in pairs until two agree, at most 16
// pairs, else NO_STABLE_COUNT.
int32_t get_count(const channel &target);

// One step of the automatic cycle: a ready channel's stable count goes to *count_out and the
// channel is restarted; a channel not ready for more than 20 ms is restarted.
void auto_count_channel(channel &target, int32_t *count_out);
void auto_counts_board(channel (&targets)[CHANNELS_PER_BOARD],
                       int32_t (&counts_out)[CHANNELS_PER_BOARD]);

} // namespace bare_by_hand

#endif
