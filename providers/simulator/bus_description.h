/* SPDX-License-Identifier: MIT */
// What a simulated bus holds, before it is built: boards, other devices, faults and rate
// motions, from the defaults or from a text in the bus language.
#ifndef ZELK_SIM_BUS_DESCRIPTION_H
#define ZELK_SIM_BUS_DESCRIPTION_H

#include "hardware/counter_board.h"
#include "injected_failure.h"
#include "rate_motion.h"
#include "simulator_limits.h"
#include "statement_words.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zelk_sim {

constexpr int32_t CHANNELS_PER_BOARD = 4;
constexpr int32_t MAX_BOARDS = ZELK_SIM_MAX_BOARDS;
constexpr int32_t MAX_DEVICES = ZELK_SIM_MAX_DEVICES;
constexpr int32_t DEFAULT_BOARDS = ZELK_SIM_DEFAULT_BOARDS;
constexpr uint32_t MAX_RATE = ZELK_SIM_MAX_RATE;
constexpr uint32_t WINDOW_PORTS = PORTS_PER_BOARD;

enum class device_kind {
    board,  // a 9050 bridge with the counter board's subsystem ID and a 16-port I/O window
    bridge, // a 9050 bridge that is no counter board
    other,  // any other device
    pci,    // a device as its configuration registers read, whatever they say
};

// One device of the bus, as written.
struct device_entry {
    device_kind kind = device_kind::other;
    uint32_t vendor_id = BRIDGE_VENDOR_ID; // other, pci
    uint32_t device_id = BRIDGE_DEVICE_ID; // other, pci
    uint32_t subsystem_id = 0;             // bridge
    std::optional<uint16_t> io_base;       // board (always), bridge (when it has a window)
    // board: the channels' input rates; the default rates of its board number when not given
    std::optional<std::array<uint32_t, CHANNELS_PER_BOARD>> rates;
    uint32_t subsystem_register = 0; // pci: register 0x2C as it reads
    uint32_t bar2_register = 0;      // pci: register 0x18 as it reads
};

// The base of the 16-port window through which the device is a counter board; nothing for a
// device that is none. A pci device is one when its registers say so, its window wherever BAR2
// puts it, aligned or not.
std::optional<uint16_t> board_window(const device_entry &entry);

enum class fault_kind {
    count_search,
    index_search, // first: index
    config_read,  // first: index, second: register offset
    open,         // first: index
    busy,         // first: index; the open fails as another program's board would
    port_read,    // first: board, second: channel, third: offset
    port_write,   // first: board, second: channel
    ready_stuck,  // first: board, second: channel
    restless,     // first: board, second: channel
};

struct fault_entry {
    fault_kind kind = fault_kind::count_search;
    int32_t first = EVERY;
    int32_t second = EVERY;
    int32_t third = EVERY;
    bool stuck_set = false;   // ready_stuck: the ready bit holds set, not clear
    injected_failure failure; // what a fault that fails an operation answers, and when
    int line = 0;             // where a text stated it
};

// A rate statement: the input rate of a channel (or of every one) moves.
struct motion_entry {
    int32_t board = EVERY;
    int32_t channel = EVERY;
    rate_motion motion;
    int line = 0;
};

// Devices in SDK index order, as written. Boards are numbered from the last one listed to the
// first: the order in which a discovery that walks the indices downwards finds them.
struct bus_description {
    std::vector<device_entry> devices;
    std::vector<fault_entry> faults;
    std::vector<motion_entry> motions;
};

// Input rate of channel `channel` of board `board` when no statement names one.
uint32_t default_rate(int32_t board, int32_t channel);

// The default bus: `boards` boards at 0xE000, 0xE100, ... (board 0 listed last of them), one
// 9050 bridge that is no counter board, and one device of another vendor.
bus_description default_bus(int32_t boards);

} // namespace zelk_sim

#endif
