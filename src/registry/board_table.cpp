// SPDX-License-Identifier: MIT
#include "registry/board_table.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>

// Defines the shared board table; closing covers only records below board_count, none at 0.
board_record board_table[MAX_BOARDS];
int32_t board_count;

namespace {

std::atomic_flag discovery_running = ATOMIC_FLAG_INIT;

} // namespace

void lock_discovery() {
    while (discovery_running.test_and_set(std::memory_order_acquire)) {
        std::this_thread::yield();
    }
}

void unlock_discovery() {
    discovery_running.clear(std::memory_order_release);
}

void forget_discovered_boards() {
    board_count = 0;
    std::fill(std::begin(board_table), std::end(board_table), board_record{});
    unlock_discovery();
}

void close_discovered_boards() {
    for (int32_t board = 0; board < board_count; ++board) {
        (void)PlxPciDeviceClose(board_table[board].device_handle);
    }
}
