// Finds the counter boards through the bridge SDK, tests each candidate and opens those that
// pass.
#ifndef ZELK_REGISTRY_BOARD_DISCOVERY_H
#define ZELK_REGISTRY_BOARD_DISCOVERY_H

#include "sdk/bridge_sdk.h"

#include <cstdint>

constexpr uint32_t BRIDGE_VENDOR_ID = 0x10B5;   // PLX Technology
constexpr uint32_t BRIDGE_DEVICE_ID = 0x9050;   // PCI 9050 bridge
constexpr uint32_t BOARD_SUBSYSTEM_ID = 0x2496; // the counter board behind the bridge

constexpr uint32_t SUBSYSTEM_REGISTER = 0x2C; // subsystem ID in the upper 16 bits
constexpr uint32_t BAR2_REGISTER = 0x18;      // base address register 2: the I/O window
constexpr uint32_t BAR_IO_SPACE_BIT = 0x1;
constexpr uint32_t IO_BASE_MASK = 0xFFFE;

// Walks the SDK's device indices from the 9050 bridge count - 1 down to 0 and stores, in that
// order, the I/O base and the open handle of each accepted board, at most `capacity` of them.
// Returns how many were stored; the devices stored stay open and belong to the caller.
uint32_t discover_boards(uint16_t *io_bases, sdk_handle *handles, uint32_t capacity);

#endif
