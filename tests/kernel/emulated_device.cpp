// SPDX-License-Identifier: MIT
#include "emulated_device.h"

#include "hardware/counter_board.h"

#include <cstdlib>
#include <cstring>

namespace {

// PCI header offsets.
constexpr uint32_t VENDOR_OFFSET = 0x00;
constexpr uint32_t DEVICE_OFFSET = 0x02;
constexpr uint32_t COMMAND_OFFSET = 0x04;
constexpr uint32_t REVISION_OFFSET = 0x08;
constexpr uint32_t CLASS_OFFSET = 0x0A;
constexpr uint32_t CACHE_LINE_OFFSET = 0x0C;
constexpr uint32_t LATENCY_OFFSET = 0x0D;
constexpr uint32_t FIRST_BAR_OFFSET = 0x10;
constexpr uint32_t SUBSYSTEM_VENDOR_OFFSET = 0x2C;
constexpr uint32_t SUBSYSTEM_OFFSET = 0x2E;
constexpr uint32_t INTERRUPT_LINE_OFFSET = 0x3C;
constexpr uint32_t INTERRUPT_PIN_OFFSET = 0x3D;

constexpr uint16_t COMMAND_IO_SPACE = 0x0001;
constexpr uint16_t COMMAND_WRITABLE = 0x0407; // I/O, memory, bus master, INTx disable
constexpr uint16_t CLASS_OTHER_BRIDGE = 0x0680;
constexpr uint8_t BRIDGE_REVISION = 0x02;

// The 9050's BARs: 0 its own registers in memory space, 1 the same in I/O space, 2 local
// space 0, which the counter board decodes as its 16 ports.
struct bar_layout {
    uint32_t size;
    bool io;
};
// Sizes must be powers of two, since reset_device turns each into an address mask with ~(size -
// 1): 128 gives 0xFFFFFF80.
constexpr bar_layout BRIDGE_BARS[] = {{128, false}, {128, true}, {PORTS_PER_BOARD, true}};
constexpr uint32_t WINDOW_BAR = 2;
// Clears the low two bits of an I/O BAR, which are not address bits; bit 0 reads as 1 to mark I/O
// space.
constexpr uint32_t IO_ADDRESS_MASK = 0xFFFFFFFC;

void put_byte(emulated_device &device, uint32_t offset, uint8_t value, uint8_t writable) {
    device.config[offset] = value;
    device.writable[offset] = writable;
}

// Stores the low byte first, as PCI configuration space is little-endian: 0x10B5 at offset 0
// becomes B5, then 10. The writable mask is split the same way, so each mask byte stays beside its
// value byte.
void put_word(emulated_device &device, uint32_t offset, uint16_t value, uint16_t writable) {
    put_byte(device, offset, static_cast<uint8_t>(value), static_cast<uint8_t>(writable));
    put_byte(device, offset + 1, static_cast<uint8_t>(value >> 8U),
             static_cast<uint8_t>(writable >> 8U));
}

void put_long(emulated_device &device, uint32_t offset, uint32_t value, uint32_t writable) {
    put_word(device, offset, static_cast<uint16_t>(value), static_cast<uint16_t>(writable));
    put_word(device, offset + 2, static_cast<uint16_t>(value >> 16U),
             static_cast<uint16_t>(writable >> 16U));
}

bool is_bridge(const device_identity &identity) {
    return identity.vendor_id == BRIDGE_VENDOR_ID && identity.device_id == BRIDGE_DEVICE_ID;
}

// Fails when no digit was read or the number needs more than 16 bits, and then leaves *value
// alone. On success *end is at the first character after the number, where the caller checks the
// separator.
bool parse_hex16(const char *text, char **end, uint16_t *value) {
    const unsigned long parsed = std::strtoul(text, end, 16);
    if (*end == text || parsed > 0xFFFF) {
        return false;
    }
    *value = static_cast<uint16_t>(parsed);
    return true;
}

// Whether the access falls in a 9050's BAR2 window while the guest has I/O decoding on, and if
// so at which of its 16 ports.
bool in_window(const emulated_device &device, const proxy_bar_access &access, uint32_t *offset) {
    // The command register and the base are read from the configuration bytes at each access, so
    // the window follows whatever the guest wrote last.
    const uint32_t command = read_config(device, COMMAND_OFFSET, 2);
    if (!is_bridge(device.identity) || access.memory || (command & COMMAND_IO_SPACE) == 0) {
        return false;
    }
    const uint32_t base =
        read_config(device, FIRST_BAR_OFFSET + 4 * WINDOW_BAR, 4) & IO_ADDRESS_MASK;
    // A base of 0 means the guest has not assigned the BAR yet. With base 0xE000 the window runs
    // from 0xE000 to 0xE00F, and address 0xE009 gives port 9.
    if (base == 0 || access.address < base || access.address >= base + PORTS_PER_BOARD) {
        return false;
    }
    *offset = static_cast<uint32_t>(access.address - base);
    return true;
}

} // namespace

// Works on a local copy and assigns *identity only at the end, so text that fails leaves the
// caller's value as it was.
bool parse_identity(const char *text, device_identity *identity) {
    device_identity parsed{};
    char *end = nullptr;
    if (!parse_hex16(text, &end, &parsed.vendor_id) || *end != ':' ||
        !parse_hex16(end + 1, &end, &parsed.device_id) || *end != ':' ||
        !parse_hex16(end + 1, &end, &parsed.subsystem_id)) {
        return false;
    }
    // The rates are optional as a group; without them all four stay 0.
    if (*end == ':') {
        for (uint32_t channel = 0; channel < BOARD_CHANNELS; ++channel) {
            const char *rate = end + 1;
            const unsigned long value = std::strtoul(rate, &end, 10);
            // The first three rates must end in a comma and the fourth at the end of the text, so
            // a list of three or five rates is refused.
            const char expected = channel + 1 < BOARD_CHANNELS ? ',' : '\0';
            if (end == rate || *end != expected || value > 1000000000UL) {
                return false;
            }
            parsed.rates[channel] = static_cast<uint32_t>(value);
        }
    }
    if (*end != '\0') {
        return false;
    }
    *identity = parsed;
    return true;
}

// Rebuilds the configuration space and channels from device.identity, which must be filled in
// first. The access tally is not touched, so counts carry on across guest resets.
void reset_device(emulated_device &device) {
    std::memset(device.config, 0, sizeof device.config);
    // With a zero mask, every byte not set up below is read-only to the guest and reads as 0.
    std::memset(device.writable, 0, sizeof device.writable);
    const device_identity &identity = device.identity;
    put_word(device, VENDOR_OFFSET, identity.vendor_id, 0);
    put_word(device, DEVICE_OFFSET, identity.device_id, 0);
    put_word(device, COMMAND_OFFSET, 0, COMMAND_WRITABLE);
    put_byte(device, REVISION_OFFSET, BRIDGE_REVISION, 0);
    put_word(device, CLASS_OFFSET, CLASS_OTHER_BRIDGE, 0);
    put_byte(device, CACHE_LINE_OFFSET, 0, 0xFF);
    put_byte(device, LATENCY_OFFSET, 0, 0xFF);
    // The subsystem vendor is the bridge vendor for every device, whatever its own vendor ID. With
    // subsystem 2496, the four bytes at 0x2C read as 0x249610B5.
    put_word(device, SUBSYSTEM_VENDOR_OFFSET, static_cast<uint16_t>(BRIDGE_VENDOR_ID), 0);
    put_word(device, SUBSYSTEM_OFFSET, identity.subsystem_id, 0);
    put_byte(device, INTERRUPT_LINE_OFFSET, 0, 0xFF);
    put_byte(device, INTERRUPT_PIN_OFFSET, 1, 0);
    // Other devices keep all-zero, read-only BARs, so a guest that sizes them finds none.
    if (is_bridge(identity)) {
        uint32_t offset = FIRST_BAR_OFFSET;
        for (const bar_layout &bar : BRIDGE_BARS) {
            // The read-only low bits answer the guest's sizing probe. After it writes 0xFFFFFFFF,
            // the 128-byte I/O BAR reads back 0xFFFFFF81, from which the guest works out 128
            // bytes.
            put_long(device, offset, bar.io ? 1U : 0U, ~(bar.size - 1U));
            offset += 4;
        }
    }
    for (uint32_t channel = 0; channel < BOARD_CHANNELS; ++channel) {
        device.channels[channel] = zelk_sim::counter_channel{};
        device.channels[channel].rate = identity.rates[channel];
    }
}

bool is_counter_board(const emulated_device &device) {
    return is_bridge(device.identity) && device.identity.subsystem_id == BOARD_SUBSYSTEM_ID;
}

uint32_t read_config(const emulated_device &device, uint32_t offset, int32_t length) {
    uint32_t value = 0;
    // Goes from the highest byte down so that the lowest offset ends in the low bits: bytes B5 10
    // give 0x10B5. The counter is signed so the loop can end below 0. Bytes past the space read as
    // 0xFF.
    for (int32_t byte = length - 1; byte >= 0; --byte) {
        const uint32_t at = offset + static_cast<uint32_t>(byte);
        value = (value << 8U) | (at < CONFIG_SPACE_SIZE ? device.config[at] : 0xFFU);
    }
    return value;
}

void write_config(emulated_device &device, uint32_t offset, uint32_t value, int32_t length) {
    for (int32_t byte = 0; byte < length; ++byte) {
        const uint32_t at = offset + static_cast<uint32_t>(byte);
        if (at >= CONFIG_SPACE_SIZE) {
            return;
        }
        const auto written = static_cast<uint8_t>(value >> (8U * static_cast<uint32_t>(byte)));
        const uint8_t mask = device.writable[at];
        // Takes the writable bits from the guest and keeps the rest. Writing 0xFFFF to the command
        // register stores 0x0407.
        device.config[at] = static_cast<uint8_t>((device.config[at] & ~mask) | (written & mask));
    }
}

uint64_t access_bar(emulated_device &device, const proxy_bar_access &access, bool write,
                    int64_t now) {
    uint32_t offset = 0;
    // The offset is set only when in_window succeeds. A 9050 with another subsystem ID has a
    // window too, but its accesses count as elsewhere and read 0.
    if (access.size != 1 || !in_window(device, access, &offset) || !is_counter_board(device)) {
        ++device.tally.elsewhere;
        return 0;
    }
    ++device.tally.board_window;
    // With four registers to a channel, port 9 is register 1 of channel 2.
    zelk_sim::counter_channel &channel = device.channels[offset / REGISTERS_PER_CHANNEL];
    const uint32_t register_offset = offset % REGISTERS_PER_CHANNEL;
    if (!write) {
        return zelk_sim::read_register(channel, register_offset, now);
    }
    // A write to any other register still counts as inside the window but changes nothing. Starts
    // and reads must get their time from the same clock, as the channel works with both.
    if (register_offset == STATUS_CONTROL_OFFSET) {
        zelk_sim::start_channel(channel, static_cast<uint8_t>(access.value), now);
    }
    return 0;
}
