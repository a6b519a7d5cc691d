/* SPDX-License-Identifier: MIT */
// What a simulated bus holds, before it is built: boards, other devices, faults, rate motions
// and scripted answers, from the defaults or from a configuration text.
#ifndef ZELK_SIM_BUS_DESCRIPTION_H
#define ZELK_SIM_BUS_DESCRIPTION_H

#include "call_selection.h"
#include "clock_statement.h"
#include "hardware/counter_board.h"
#include "rate_motion.h"
#include "scripted_answers.h"
#include "sdk_quirks.h"
#include "sim_control.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk_sim {

constexpr int32_t CHANNELS_PER_BOARD = 4;
constexpr int32_t MAX_BOARDS = 16;
constexpr int32_t MAX_DEVICES = 64;
constexpr int32_t DEFAULT_BOARDS = 2;
constexpr uint32_t MAX_RATE = 1000000000;
constexpr uint32_t WINDOW_PORTS = PORTS_PER_BOARD;

// -1 in a fault's index, board, channel or offset: every one.
constexpr int32_t EVERY = -1;

enum class device_kind {
    board,  // a 9050 bridge with the counter board's subsystem ID and a 16-port I/O window
    bridge, // a 9050 bridge that is no counter board
    other,  // any other device
    pci,    // a device as its configuration registers read (pci_statement.h)
};

// One device of the bus, as written.
struct device_entry {
    device_kind kind = device_kind::other;
    uint32_t vendor_id = BRIDGE_VENDOR_ID; // other
    uint32_t device_id = BRIDGE_DEVICE_ID; // other
    uint32_t subsystem_id = 0;             // bridge
    std::optional<uint16_t> io_base;       // board (always), bridge (when it has a window)
    // board: the channels' input rates; the default rates of its board number when not given
    std::optional<std::array<uint32_t, CHANNELS_PER_BOARD>> rates;
    uint32_t subsystem_register = 0; // pci: register 0x2C as it reads
    uint32_t bar2_register = 0;      // pci: register 0x18 as it reads
};

// The base of the 16-port window through which the device is a counter board; nothing for a
// device that is none.
std::optional<uint16_t> board_window(const device_entry &entry);

enum class fault_kind {
    count_search,
    index_search, // first: index
    config_read,  // first: index, second: register offset
    open,         // first: index
    busy,         // first: index; the open fails as another program's board would
    port_read,    // first: board, second: channel, third: offset
    port_write,   // first: board, second: channel
    ready_stuck,  // first: board, second: channel; setting: ZELK_SIM_READY_*
    restless,     // first: board, second: channel
    nth_call,     // first: sdk_call; the calls of that operation `calls` selects fail
    count_lie,    // value: the count the counting search answers
    hands_back,   // first: index; value: what its per-index search leaves in the index
};

// The six SDK operations, as the N-th-call fault names them.
enum sdk_call : int32_t {
    call_find,
    call_config_read,
    call_open,
    call_close,
    call_port_read,
    call_port_write,
    SDK_CALL_KINDS
};

// A rate statement: the input rate of a channel (or of every one) moves.
struct motion_entry {
    int32_t board = EVERY;
    int32_t channel = EVERY;
    rate_motion motion;
    int line = 0;
};

struct fault_entry {
    fault_kind kind = fault_kind::count_search;
    int32_t first = EVERY;
    int32_t second = EVERY;
    int32_t third = EVERY;
    int32_t setting = 1; // 1 injects, 0 removes; ready_stuck: the ready bit's state
    int line = 0;        // where a configuration text stated it
    // What the operation answers when the fault makes it fail.
    uint32_t status = ZELK_SIM_STATUS_INJECTED_FAULT;
    uint32_t value = 0;        // count_lie
    call_selection calls;      // the calls a fault that fails an operation makes fail
    index_hand_back hand_back; // hands_back
};

// Devices in SDK index order, as written. Boards are numbered from the last one listed to the
// first: the order in which a discovery that walks the indices downwards finds them.
struct bus_description {
    std::vector<device_entry> devices;
    std::vector<fault_entry> faults;
    std::vector<motion_entry> motions;
    std::vector<port_entry> ports;
    std::vector<register_entry> registers;
    uint8_t quirks = 0; // sdk_quirk bits
    std::optional<sdk_handle> first_handle;
    clock_entry clock;
};

// Input rate of channel `channel` of board `board` when no configuration names one.
uint32_t default_rate(int32_t board, int32_t channel);

// The default bus: `boards` boards at 0xE000, 0xE100, ... (board 0 listed last of them), one
// 9050 bridge that is no counter board, and one device of another vendor.
bus_description default_bus(int32_t boards);

// Outside text (a word of a configuration file, a variable's value) as a message shows it: at
// most MOST_QUOTED_CHARACTERS characters, anything unprintable, a quote or a backslash as \xNN.
// The text may come from any file at all, and a message must not show much of it.
constexpr size_t MOST_QUOTED_CHARACTERS = 40;
std::string excerpt(const std::string &word);

// The same in double quotes.
std::string quoted(const std::string &word);

// Parses a configuration text (format in sim_control.h). On an error returns nothing and sets
// `error` to "line N: ...".
std::optional<bus_description> parse_bus_description(const std::string &text, std::string &error);

} // namespace zelk_sim

#endif
