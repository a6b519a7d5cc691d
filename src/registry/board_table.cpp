// SPDX-License-Identifier: MIT
#include "registry/board_table.h"

// Defines the shared board table; closing covers only records below board_count, none at 0.
board_record board_table[MAX_BOARDS];
int32_t board_count;

void close_discovered_boards() {
    for (int32_t board = 0; board < board_count; ++board) {
        (void)PlxPciDeviceClose(board_table[board].device_handle);
    }
}
