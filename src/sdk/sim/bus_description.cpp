#include "bus_description.h"

namespace zelk_sim {

namespace {

constexpr uint32_t RATE_STEP = 10000;
constexpr uint16_t FIRST_BOARD_BASE = 0xE000;
constexpr uint16_t BOARD_BASE_STEP = 0x100;
constexpr uint32_t OTHER_BRIDGE_SUBSYSTEM_ID = 0x1234;
constexpr uint16_t OTHER_BRIDGE_BASE = 0xF000;
constexpr device_spec OTHER_VENDOR_DEVICE{0x8086, 0x100E};

} // namespace

uint32_t default_rate(int32_t board, int32_t channel) {
    // Channel 2 of board 1 gets 10000 * (4 * 1 + 2 + 1) = 70000, so no two channels share a
    // default.
    return RATE_STEP * static_cast<uint32_t>(CHANNELS_PER_BOARD * board + channel + 1);
}

bus_description default_bus(int32_t boards) {
    bus_description bus;
    for (int32_t board = 0; board < boards; ++board) {
        board_spec spec;
        spec.io_base = static_cast<uint16_t>(FIRST_BOARD_BASE + BOARD_BASE_STEP * board);
        for (int32_t channel = 0; channel < CHANNELS_PER_BOARD; ++channel) {
            spec.rates[static_cast<size_t>(channel)] = default_rate(board, channel);
        }
        bus.boards.push_back(spec);
    }
    bus.bridges.push_back({OTHER_BRIDGE_SUBSYSTEM_ID, OTHER_BRIDGE_BASE});
    bus.devices.push_back(OTHER_VENDOR_DEVICE);
    return bus;
}

} // namespace zelk_sim
