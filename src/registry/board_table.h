/* SPDX-License-Identifier: MIT */
// The library's only state: the table of boards found and opened by the last discovery.
#ifndef ZELK_REGISTRY_BOARD_TABLE_H
#define ZELK_REGISTRY_BOARD_TABLE_H

#include "registry/board_discovery.h"
#include "sdk/bridge_sdk.h"
#include "zelk.h"

#include <cstdint>

constexpr int32_t MAX_BOARDS = ZELK_MAX_BOARDS;
constexpr int32_t CHANNELS_PER_BOARD = ZELK_CHANNELS_PER_BOARD;

struct channel_record {
    int32_t mode; // 1 to 4; 0 = unconfigured
    int32_t mode_param;
    float mode_value;
    float extra_value_1;
    float extra_value_2;
    uint32_t started_at; // tick count of the last start
};

// Aligned to 128 bytes, a power of two, so that a record's place in the table is its index
// shifted, which every operation computes first; 120 bytes would take a multiplication.
struct alignas(128) board_record {
    uint16_t io_base; // the channels' register blocks lie at io_base + 4 * channel
    sdk_handle device_handle;
    channel_record channels[CHANNELS_PER_BOARD];
    board_location location; // where discovery found the board, for zelk_board_location
};

// Records 0 to board_count - 1 hold the boards of the last discovery, in descending order of
// their SDK index. Static storage: all zeros before the first discovery.
extern board_record board_table[MAX_BOARDS];
extern int32_t board_count;

// True when `board` names a record of the last discovery. Inline: every operation checks it.
// board_count is never negative, so one unsigned comparison also refuses a negative board.
inline bool board_index_valid(int32_t board) {
    return static_cast<uint32_t>(board) < static_cast<uint32_t>(board_count);
}

// Closes the device handles of records 0 to board_count - 1, in ascending order; the SDK's
// answers are not looked at and nothing in the table changes.
void close_discovered_boards();

// Discovery rewrites the whole table and the unload closes it. Both hold this lock, so that
// threads that break the one-thread rule rewrite the table in turn, each closing the handles of
// the discovery before it: none is lost or leaked. It is a flag of the language's own atomics
// (lock-free on every system, no operating-system call while nobody waits for it), and a waiter
// yields the processor. The other operations do not take it.
void lock_discovery();
void unlock_discovery();

// Empties the table, board_count and every record, without closing a handle, and releases the
// discovery lock: for the only thread of a forked child, whose copy of the table names handles
// of the parent, and whose copy of the lock may have been taken by a thread the child lacks.
void forget_discovered_boards();

#endif
