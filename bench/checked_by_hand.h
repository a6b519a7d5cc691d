/* SPDX-License-Identifier: MIT */
// The correct reference the library is held to: every exported operation written by hand, as a
// careful application programmer would write it from include/zelk.h alone, with its own board
// table. It makes exactly the checks that header requires (board and channel index, a channel
// configured since the last discovery, the configuration rules, null slots, the 20 ms wait, a
// count that must hold still) and keeps the mends a program must keep against a real SDK: a
// location record handed to the SDK lies in a zero-filled area of SDK_LOCATION_AREA_SIZE bytes,
// what the SDK fills in counts only with SDK_SUCCESS, a count that will not hold still is given
// up after 16 pairs of readings, no port past the 16-bit port space is touched, and a count of
// bridges too large to be true is not walked. Each function answers what its zelk_
// counterpart answers and makes the same SDK calls and clock reads, in the same order.
#ifndef ZELK_BENCH_CHECKED_BY_HAND_H
#define ZELK_BENCH_CHECKED_BY_HAND_H

#include <cstdint>

namespace checked_by_hand {

int32_t available_boards();
// What the loader's detach does: closes the boards of the last discovery.
void close_boards();

int32_t configure_channel(int32_t board, int32_t channel, int32_t mode, int32_t mode_param,
                          float mode_value, float extra_value_1, float extra_value_2);
int32_t start(int32_t board, int32_t channel, int32_t mode_param);
int32_t get_status(int32_t board, int32_t channel);
int32_t isready(int32_t board, int32_t channel);
int32_t get_count(int32_t board, int32_t channel);
int32_t auto_count_channel(int32_t board, int32_t channel, int32_t *count_out);
int32_t auto_counts_board(int32_t board, int32_t *counts_out);
int32_t board_location(int32_t board, int32_t *bus, int32_t *slot, int32_t *io_base);

} // namespace checked_by_hand

#endif
