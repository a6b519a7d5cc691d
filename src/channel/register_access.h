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

inline uint32_t register_port(int32_t board, int32_t channel, uint32_t offset) {
    return board_table[board].io_base + REGISTERS_PER_CHANNEL * static_cast<uint32_t>(channel) +
           offset;
}

// The byte read, or 0 when the SDK read fails or the register lies past the port space. The
// indices must have been checked.
inline uint8_t read_channel_register(int32_t board, int32_t channel, uint32_t offset) {
    const uint32_t port = register_port(board, channel, offset);
    if (port > HIGHEST_PORT) {
        return 0;
    }
    uint32_t value = 0;
    if (PlxIoPortRead(board_table[board].device_handle, port, SDK_ACCESS_8BIT, &value) !=
        SDK_SUCCESS) {
        return 0;
    }
    return static_cast<uint8_t>(value);
}

// Writes the byte, unless the register lies past the port space; the SDK's answer is not
// looked at. The indices must have been checked.
inline void write_channel_register(int32_t board, int32_t channel, uint32_t offset, uint8_t value) {
    const uint32_t port = register_port(board, channel, offset);
    if (port > HIGHEST_PORT) {
        return;
    }
    uint32_t byte = value;
    (void)PlxIoPortWrite(board_table[board].device_handle, port, SDK_ACCESS_8BIT, &byte);
}

// One read of the status byte, reduced to its ready bit; a failed read is not ready. The
// indices must have been checked.
inline bool channel_ready(int32_t board, int32_t channel) {
    return (read_channel_register(board, channel, STATUS_CONTROL_OFFSET) & READY_BIT) != 0;
}

#endif
