/*
 * Reads and writes single channel registers through the SDK, looking up the board's handle and
 * port base on each call; the indices must already be valid.
 */
#include "channel/register_access.h"

#include "registry/board_table.h"

namespace {

// With io_base 0xD000, channel 2 and offset 3 give 0xD000 + 8 + 3 = 0xD00B.
uint32_t register_port(int32_t board, int32_t channel, uint32_t offset) {
    return board_table[board].io_base + REGISTERS_PER_CHANNEL * static_cast<uint32_t>(channel) +
           offset;
}

} // namespace

uint8_t read_channel_register(int32_t board, int32_t channel, uint32_t offset) {
    const uint32_t port = register_port(board, channel, offset);
    if (port > HIGHEST_PORT) {
        return 0;
    }
    uint32_t value = 0;
    if (PlxIoPortRead(board_table[board].device_handle, port, SDK_ACCESS_8BIT, &value) !=
        SDK_SUCCESS) {
        // The caller cannot tell this from a register that holds 0.
        return 0;
    }
    return static_cast<uint8_t>(value);
}

void write_channel_register(int32_t board, int32_t channel, uint32_t offset, uint8_t value) {
    const uint32_t port = register_port(board, channel, offset);
    if (port > HIGHEST_PORT) {
        return;
    }
    uint32_t byte = value;
    (void)PlxIoPortWrite(board_table[board].device_handle, port, SDK_ACCESS_8BIT, &byte);
}
