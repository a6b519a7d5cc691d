/* SPDX-License-Identifier: MIT */
// Finds the counter boards through the bridge SDK, tests each candidate and opens those that
// pass.
#ifndef ZELK_REGISTRY_BOARD_DISCOVERY_H
#define ZELK_REGISTRY_BOARD_DISCOVERY_H

#include "hardware/counter_board.h"
#include "sdk/bridge_sdk.h"

#include <cstdint>

// Where the SDK found a board: the bus and slot numbers of its location record.
struct board_location {
    uint32_t bus_number;
    uint32_t slot_number;
};

// Walks the SDK's PCI 9050 bridges from the last one counted down to the first and stores, in
// that order, the I/O base, the open handle and the location of each accepted board, at most
// `capacity` of them. Returns how many were stored; the devices stored stay open and belong to
// the caller.
uint32_t discover_boards(uint16_t *io_bases, sdk_handle *handles, board_location *locations,
                         uint32_t capacity);

#endif
