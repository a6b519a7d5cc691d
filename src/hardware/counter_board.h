/* SPDX-License-Identifier: MIT */
// What the counter board is, as hardware: the PCI identity of its bridge, the configuration
// registers that tell it apart, its I/O window and the four registers of each channel, and the
// control byte that starts a channel. Written once, for the library, the SDK providers that
// answer for the board, and the tools that explain it. No state, no side effects.
#ifndef ZELK_HARDWARE_COUNTER_BOARD_H
#define ZELK_HARDWARE_COUNTER_BOARD_H

#include <cstdint>

// The bridge chip, a PLX Technology PCI 9050, and the subsystem ID the counter board gives it.
constexpr uint32_t BRIDGE_VENDOR_ID = 0x10B5;
constexpr uint32_t BRIDGE_DEVICE_ID = 0x9050;
constexpr uint32_t BOARD_SUBSYSTEM_ID = 0x2496;

// Configuration registers of the bridge's PCI header.
constexpr uint32_t IDENTITY_REGISTER = 0x00;  // device ID << 16 | vendor ID
constexpr uint32_t BAR2_REGISTER = 0x18;      // base address register 2: the I/O window
constexpr uint32_t SUBSYSTEM_REGISTER = 0x2C; // subsystem ID << 16 | subsystem vendor ID
constexpr uint32_t SUBSYSTEM_ID_SHIFT = 16;
constexpr uint32_t BAR_IO_SPACE_BIT = 0x1; // set: the window lies in I/O space
constexpr uint32_t IO_BASE_MASK = 0xFFFE;  // the I/O base: the low 16 bits, bit 0 cleared

// What makes a PCI 9050 bridge a counter board: the subsystem ID in its subsystem register, and
// a window in I/O space in base address register 2.
constexpr bool names_counter_board(uint32_t subsystem_register) {
    return subsystem_register >> SUBSYSTEM_ID_SHIFT == BOARD_SUBSYSTEM_ID;
}
constexpr bool is_io_window(uint32_t bar2_register) {
    return (bar2_register & BAR_IO_SPACE_BIT) != 0;
}

// The I/O window: four channels of four one-byte registers each, channel c at io_base + 4c.
constexpr uint32_t CHANNELS_PER_BOARD_WINDOW = 4;
constexpr uint32_t REGISTERS_PER_CHANNEL = 4;
constexpr uint32_t PORTS_PER_BOARD = CHANNELS_PER_BOARD_WINDOW * REGISTERS_PER_CHANNEL;
constexpr uint32_t COUNT_BYTE_0_OFFSET = 0; // least significant count byte
constexpr uint32_t COUNT_BYTE_1_OFFSET = 1;
constexpr uint32_t COUNT_BYTE_2_OFFSET = 2;   // most significant count byte
constexpr uint32_t STATUS_CONTROL_OFFSET = 3; // reads as the status byte, takes the control byte
constexpr uint8_t READY_BIT = 0x80;           // bit 7 of the status byte
constexpr uint32_t COUNT_MASK = 0xFFFFFF;     // counts are 24 bits wide

// The I/O port space is 16 bits wide: no port lies above this one.
constexpr uint32_t HIGHEST_PORT = 0xFFFF;

// The control byte that starts a channel in `mode` with `mode_param`. Modes 1 and 4 carry the
// parameter in bits 0 to 4; bit 5 is set by mode 3 and by mode 2 with parameter 25; bit 6 marks
// mode 4; bit 7 is never set. Meaningful only for a parameter the mode admits.
constexpr uint8_t control_byte(int32_t mode, int32_t mode_param) {
    constexpr uint8_t bit_5 = 0x20;
    constexpr uint8_t bit_6 = 0x40;
    constexpr int32_t mode_2_param_with_bit_5 = 25;
    switch (mode) {
    case 1:
        return static_cast<uint8_t>(mode_param);
    case 2:
        return mode_param == mode_2_param_with_bit_5 ? bit_5 : 0;
    case 3:
        return bit_5;
    case 4:
        return static_cast<uint8_t>(static_cast<uint32_t>(mode_param) | bit_6);
    default:
        return 0;
    }
}

#endif
