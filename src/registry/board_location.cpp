// SPDX-License-Identifier: MIT
#include "registry/board_table.h"

// Copies one table record's bus, slot and I/O base to the caller; a bad index or any null pointer
// returns -1 before anything is written.
extern "C" int32_t ZELK_CALL zelk_board_location(int32_t board, int32_t *bus, int32_t *slot,
                                                 int32_t *io_base) {
    if (!board_index_valid(board) || bus == nullptr || slot == nullptr || io_base == nullptr) {
        return -1;
    }
    const board_record &record = board_table[board];
    *bus = static_cast<int32_t>(record.location.bus_number);
    *slot = static_cast<int32_t>(record.location.slot_number);
    *io_base = record.io_base;
    return 1;
}
