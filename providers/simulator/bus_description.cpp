// SPDX-License-Identifier: MIT
#include "bus_description.h"

namespace zelk_sim {

namespace {

constexpr uint32_t RATE_STEP = 10000;
constexpr uint16_t FIRST_BOARD_BASE = 0xE000;
constexpr uint16_t BOARD_BASE_STEP = 0x100;
constexpr uint32_t OTHER_BRIDGE_SUBSYSTEM_ID = 0x1234;
constexpr uint16_t OTHER_BRIDGE_BASE = 0xF000;
constexpr uint32_t OTHER_VENDOR_ID = 0x8086;
constexpr uint32_t OTHER_DEVICE_ID = 0x100E;

} // namespace

std::optional<uint16_t> board_window(const device_entry &entry) {
    switch (entry.kind) {
    case device_kind::board:
        return entry.io_base;
    case device_kind::pci:
        if (entry.vendor_id == BRIDGE_VENDOR_ID && entry.device_id == BRIDGE_DEVICE_ID &&
            names_counter_board(entry.subsystem_register) && is_io_window(entry.bar2_register)) {
            return static_cast<uint16_t>(entry.bar2_register & IO_BASE_MASK);
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

uint32_t default_rate(int32_t board, int32_t channel) {
    return RATE_STEP * static_cast<uint32_t>(CHANNELS_PER_BOARD * board + channel + 1);
}

bus_description default_bus(int32_t boards) {
    bus_description bus;
    for (int32_t board = boards - 1; board >= 0; --board) {
        device_entry entry;
        entry.kind = device_kind::board;
        entry.io_base = static_cast<uint16_t>(FIRST_BOARD_BASE + BOARD_BASE_STEP * board);
        bus.devices.push_back(entry);
    }
    device_entry bridge;
    bridge.kind = device_kind::bridge;
    bridge.subsystem_id = OTHER_BRIDGE_SUBSYSTEM_ID;
    bridge.io_base = OTHER_BRIDGE_BASE;
    bus.devices.push_back(bridge);
    device_entry other;
    other.vendor_id = OTHER_VENDOR_ID;
    other.device_id = OTHER_DEVICE_ID;
    bus.devices.push_back(other);
    return bus;
}

} // namespace zelk_sim
