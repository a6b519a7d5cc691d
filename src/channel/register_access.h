/* SPDX-License-Identifier: MIT */
// One-byte access to a channel's register block through the bridge SDK. Channel c of a board
// owns the ports io_base + 4c + 0 to 3. Inline, so that an access costs its SDK call and little
// more: an automatic step makes up to nine.
#ifndef ZELK_CHANNEL_REGISTER_ACCESS_H
#define ZELK_CHANNEL_REGISTER_ACCESS_H

#include "hardware/counter_board.h"
#include "registry/board_table.h"
#include "sdk/bridge_sdk.h"

#include <cstdint>

// A channel's register block as one call works on it: its board's handle and the port of its
// first register, taken from the table once after the call's checks and held through the SDK
// calls that follow, instead of being looked up again for every access.
struct channel_block {
    sdk_handle handle;
    uint32_t first_port;
};

// The indices must have been checked.
inline channel_block block_of(int32_t board, int32_t channel) {
    const board_record &record = board_table[board];
    return {record.device_handle,
            record.io_base + REGISTERS_PER_CHANNEL * static_cast<uint32_t>(channel)};
}

// True when the register at `offset` of the block lies past the port space. Written against the
// block's first port, so that once the status register (offset 3, the block's highest) has
// passed, the compiler knows every lower offset passes too and drops their tests.
inline bool past_port_space(channel_block block, uint32_t offset) {
    return block.first_port > HIGHEST_PORT - offset;
}

// The byte read, or 0 when the SDK read fails or the register lies past the port space.
inline uint8_t read_register(channel_block block, uint32_t offset) {
    if (past_port_space(block, offset)) {
        return 0;
    }
    const uint32_t port = block.first_port + offset;
    // Left unset: the SDK fills it when it answers SDK_SUCCESS, and only then is it read. A
    // zero here would be one more store on each of an automatic step's eight reads.
    uint32_t value; // NOLINT(cppcoreguidelines-init-variables)
    if (PlxIoPortRead(block.handle, port, SDK_ACCESS_8BIT, &value) != SDK_SUCCESS) {
        return 0;
    }
    return static_cast<uint8_t>(value);
}

// Writes the byte, unless the register lies past the port space; the SDK's answer is not
// looked at.
inline void write_register(channel_block block, uint32_t offset, uint8_t value) {
    if (past_port_space(block, offset)) {
        return;
    }
    uint32_t byte = value;
    (void)PlxIoPortWrite(block.handle, block.first_port + offset, SDK_ACCESS_8BIT, &byte);
}

// One read of the status byte, reduced to its ready bit; a failed read is not ready.
inline bool block_ready(channel_block block) {
    return (read_register(block, STATUS_CONTROL_OFFSET) & READY_BIT) != 0;
}

#endif
