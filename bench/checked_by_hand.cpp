// SPDX-License-Identifier: MIT
#include "checked_by_hand.h"

#include "hardware/counter_board.h"
#include "platform/tick_count.h"
#include "sdk/bridge_sdk.h"

#include <cfloat>
#include <cmath>

namespace checked_by_hand {

namespace {

constexpr int32_t BOARD_SLOTS = 8;
constexpr int32_t CHANNELS = 4;
constexpr int32_t REFUSED = -1;
constexpr int32_t NO_STABLE_COUNT = -1;
constexpr int32_t STARTED = 1;
constexpr int32_t STEP_MADE = 1;
constexpr int32_t KEEP_STORED_PARAM = -1;
// A channel not ready is left alone while its last start lies at most this far back, and is
// restarted once it lies further back.
constexpr int32_t WAIT_MS = 20;
constexpr int32_t PAIRS_BEFORE_GIVING_UP = 16;

struct channel_state {
    int32_t mode; // 1 to 4; 0 until configured since the last discovery
    int32_t mode_param;
    float mode_value;
    float extra_value_1;
    float extra_value_2;
    uint32_t started_at; // tick count of the last start
};

struct board_state {
    sdk_handle handle;
    uint32_t io_base;
    uint32_t bus_number;
    uint32_t slot_number;
    channel_state channels[CHANNELS];
};

board_state boards[BOARD_SLOTS];
int32_t board_count;

bool board_found(int32_t board) {
    return board >= 0 && board < board_count;
}

channel_state *channel_of(int32_t board, int32_t channel) {
    if (!board_found(board) || channel < 0 || channel >= CHANNELS) {
        return nullptr;
    }
    return &boards[board].channels[channel];
}

channel_state *configured_channel(int32_t board, int32_t channel) {
    channel_state *state = channel_of(board, channel);
    return state != nullptr && state->mode != 0 ? state : nullptr;
}

// The parameters each mode takes; none for a mode outside 1 to 4.
bool param_admitted(int32_t mode, int32_t mode_param) {
    switch (mode) {
    case 1:
    case 3:
    case 4:
        return mode_param >= 1 && mode_param <= 16;
    case 2:
        return mode_param == 24 || mode_param == 25;
    default:
        return false;
    }
}

bool configuration_valid(int32_t mode, int32_t mode_param, float mode_value, float extra_value_1,
                         float extra_value_2) {
    if (!param_admitted(mode, mode_param)) {
        return false;
    }
    const float lowest = mode == 2 ? FLT_MIN : 1.0F;
    const float highest = mode == 2 ? 1.0F : 99.0F;
    // Written so that a NaN, which no comparison passes, is refused too.
    if (!(mode_value >= lowest && mode_value <= highest)) {
        return false;
    }
    return !std::isnan(extra_value_1) && !std::isnan(extra_value_2);
}

// The registers of one channel: its board's handle and the port of its first register.
struct registers {
    sdk_handle handle;
    uint32_t first_port;
};

registers registers_of(int32_t board, int32_t channel) {
    const board_state &on = boards[board];
    return {on.handle, on.io_base + REGISTERS_PER_CHANNEL * static_cast<uint32_t>(channel)};
}

// The byte at the register, 0 when the SDK fails or the register lies past the 16-bit port
// space. The SDK fills `value` on success, and it is read only then.
inline uint8_t read_register(registers block, uint32_t offset) {
    const uint32_t port = block.first_port + offset;
    uint32_t value;
    if (port > HIGHEST_PORT ||
        PlxIoPortRead(block.handle, port, SDK_ACCESS_8BIT, &value) != SDK_SUCCESS) {
        return 0;
    }
    return static_cast<uint8_t>(value);
}

inline bool ready(registers block) {
    return (read_register(block, STATUS_CONTROL_OFFSET) & READY_BIT) != 0;
}

inline int32_t read_count_once(registers block) {
    const uint32_t low = read_register(block, COUNT_BYTE_0_OFFSET);
    const uint32_t middle = read_register(block, COUNT_BYTE_1_OFFSET);
    const uint32_t high = read_register(block, COUNT_BYTE_2_OFFSET);
    return static_cast<int32_t>(low | middle << 8U | high << 16U);
}

// A ready channel's count is read in pairs until the two readings of a pair agree.
inline int32_t count_of(registers block) {
    if (!ready(block)) {
        return read_count_once(block);
    }
    for (int32_t pair = 0; pair < PAIRS_BEFORE_GIVING_UP; ++pair) {
        const int32_t first = read_count_once(block);
        if (read_count_once(block) == first) {
            return first;
        }
    }
    return NO_STABLE_COUNT;
}

inline void restart(registers block, channel_state &state) {
    const uint8_t control = control_byte(state.mode, state.mode_param);
    const uint32_t port = block.first_port + STATUS_CONTROL_OFFSET;
    if (port <= HIGHEST_PORT) {
        uint32_t byte = control;
        PlxIoPortWrite(block.handle, port, SDK_ACCESS_8BIT, &byte);
    }
    state.started_at = GetTickCount();
}

// The tick counter wraps: the distance to the last start is the difference read as a signed
// number, so a start the clock has not reached yet (a clock set back) waits as well.
inline bool still_waiting(const channel_state &state) {
    const auto since_start = static_cast<int32_t>(GetTickCount() - state.started_at);
    return since_start >= -WAIT_MS && since_start <= WAIT_MS;
}

inline void automatic_step(registers block, channel_state &state, int32_t *count_out) {
    if (ready(block)) {
        const int32_t count = count_of(block);
        if (count != NO_STABLE_COUNT) {
            *count_out = count;
        }
        restart(block, state);
    } else if (!still_waiting(state)) {
        restart(block, state);
    }
}

// Every search names the board's bridge and lies at the start of a zero-filled area with room
// for a vendor SDK's larger location record.
struct location_area {
    device_location location;
    unsigned char room[SDK_LOCATION_AREA_SIZE - sizeof(device_location)];
};

void new_bridge_search(location_area &area) {
    area = {};
    area.location.device_id = BRIDGE_DEVICE_ID;
    area.location.vendor_id = BRIDGE_VENDOR_ID;
    area.location.bus_number = SDK_ANY;
    area.location.slot_number = SDK_ANY;
}

bool read_config(const device_location &location, uint32_t offset, uint32_t &value) {
    sdk_status status = 0;
    value = PlxPciConfigRegisterRead(location.bus_number, location.slot_number, offset, &status);
    return status == SDK_SUCCESS;
}

bool is_counter_board(const device_location &location, uint32_t &bar2) {
    uint32_t subsystem = 0;
    return read_config(location, SUBSYSTEM_REGISTER, subsystem) &&
           subsystem >> SUBSYSTEM_ID_SHIFT == BOARD_SUBSYSTEM_ID &&
           read_config(location, BAR2_REGISTER, bar2) && (bar2 & BAR_IO_SPACE_BIT) != 0;
}

} // namespace

void close_boards() {
    for (int32_t board = 0; board < board_count; ++board) {
        PlxPciDeviceClose(boards[board].handle);
    }
}

int32_t available_boards() {
    close_boards();
    // The table is emptied and filled anew: every channel of every board is unconfigured.
    board_count = 0;
    for (board_state &board : boards) {
        board = {};
    }
    location_area area;
    new_bridge_search(area);
    uint32_t request = SDK_COUNT_REQUEST;
    if (PlxPciDeviceFind(&area.location, &request) != SDK_SUCCESS) {
        return 0;
    }
    // A count past 2^31 is no count: walked, it would take for ever.
    const auto bridges = static_cast<int32_t>(request);
    int32_t found = 0;
    for (int32_t index = bridges - 1; index >= 0; --index) {
        new_bridge_search(area);
        auto nth = static_cast<uint32_t>(index);
        uint32_t bar2 = 0;
        sdk_handle handle = 0;
        if (PlxPciDeviceFind(&area.location, &nth) != SDK_SUCCESS ||
            !is_counter_board(area.location, bar2) || found == BOARD_SLOTS ||
            PlxPciDeviceOpen(&area.location, &handle) != SDK_SUCCESS) {
            continue;
        }
        board_state &next = boards[found];
        next.handle = handle;
        next.io_base = bar2 & IO_BASE_MASK;
        next.bus_number = area.location.bus_number;
        next.slot_number = area.location.slot_number;
        ++found;
    }
    board_count = found;
    return found;
}

int32_t configure_channel(int32_t board, int32_t channel, int32_t mode, int32_t mode_param,
                          float mode_value, float extra_value_1, float extra_value_2) {
    channel_state *state = channel_of(board, channel);
    if (state == nullptr ||
        !configuration_valid(mode, mode_param, mode_value, extra_value_1, extra_value_2)) {
        return 0;
    }
    // Stamped one past the wait, so the first automatic step starts the channel.
    const uint32_t long_ago = GetTickCount() - (WAIT_MS + 1);
    *state = {mode, mode_param, mode_value, extra_value_1, extra_value_2, long_ago};
    return 1;
}

int32_t start(int32_t board, int32_t channel, int32_t mode_param) {
    channel_state *state = configured_channel(board, channel);
    if (state == nullptr) {
        return 0;
    }
    if (mode_param != KEEP_STORED_PARAM && param_admitted(state->mode, mode_param)) {
        state->mode_param = mode_param;
    }
    restart(registers_of(board, channel), *state);
    return STARTED;
}

int32_t get_status(int32_t board, int32_t channel) {
    if (configured_channel(board, channel) == nullptr) {
        return REFUSED;
    }
    return read_register(registers_of(board, channel), STATUS_CONTROL_OFFSET);
}

int32_t isready(int32_t board, int32_t channel) {
    if (configured_channel(board, channel) == nullptr) {
        return REFUSED;
    }
    return ready(registers_of(board, channel)) ? 1 : 0;
}

int32_t get_count(int32_t board, int32_t channel) {
    if (configured_channel(board, channel) == nullptr) {
        return REFUSED;
    }
    return count_of(registers_of(board, channel));
}

int32_t auto_count_channel(int32_t board, int32_t channel, int32_t *count_out) {
    channel_state *state = configured_channel(board, channel);
    if (state == nullptr || count_out == nullptr) {
        return REFUSED;
    }
    automatic_step(registers_of(board, channel), *state, count_out);
    return STEP_MADE;
}

int32_t auto_counts_board(int32_t board, int32_t *counts_out) {
    if (!board_found(board) || counts_out == nullptr) {
        return REFUSED;
    }
    for (int32_t channel = 0; channel < CHANNELS; ++channel) {
        channel_state &state = boards[board].channels[channel];
        if (state.mode != 0) {
            automatic_step(registers_of(board, channel), state, &counts_out[channel]);
        }
    }
    return STEP_MADE;
}

int32_t board_location(int32_t board, int32_t *bus, int32_t *slot, int32_t *io_base) {
    if (!board_found(board) || bus == nullptr || slot == nullptr || io_base == nullptr) {
        return REFUSED;
    }
    const board_state &on = boards[board];
    *bus = static_cast<int32_t>(on.bus_number);
    *slot = static_cast<int32_t>(on.slot_number);
    *io_base = static_cast<int32_t>(on.io_base);
    return 1;
}

} // namespace checked_by_hand
