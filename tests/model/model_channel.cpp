// SPDX-License-Identifier: MIT
// The model's channel operations: configuration, register access and automatic counting.
#include "reference_model.h"

#include "platform/tick_count.h"

namespace model {

namespace {

// IEEE 754 single precision: bit 31 is the sign, the next eight bits the exponent, the low 23 the
// fraction. ONE and NINETY_NINE are the patterns of 1.0 and 99.0.
constexpr uint32_t SIGN_BIT = 0x80000000U;
constexpr uint32_t EXPONENT_BITS = 0x7F800000U;
constexpr uint32_t FRACTION_BITS = 0x007FFFFFU;
constexpr uint32_t SMALLEST_NORMAL = 0x00800000U; // 2^-126
constexpr uint32_t ONE = 0x3F800000U;
constexpr uint32_t NINETY_NINE = 0x42C60000U;

constexpr uint32_t HIGHEST_PORT = 0xFFFF;
constexpr uint32_t COUNT_OFFSETS[] = {0, 1, 2};
// Status and control share one port of the channel: a read gives the status, a write sets the
// control byte.
constexpr uint32_t STATUS_OFFSET = 3;
constexpr uint32_t CONTROL_OFFSET = 3;
constexpr int32_t READY_BIT = 0x80;
constexpr uint32_t START_WAIT = 20; // a channel not ready is left alone this long, in ms
// One more than START_WAIT, so a channel just configured is already past the wait.
constexpr uint32_t CONFIG_AGE = 21; // a configured channel counts as started this long ago

} // namespace

bool admits_parameter(int32_t mode, int32_t mode_param) {
    switch (mode) {
    case 2:
        return mode_param == 24 || mode_param == 25;
    case 1:
    case 3:
    case 4:
        return mode_param >= 1 && mode_param <= 16;
    default:
        return false;
    }
}

// Positive IEEE 754 values order as their bit patterns do, and every NaN lies above +infinity,
// so with both bounds finite and positive the range test is a test on the bits.
bool admits_value(int32_t mode, uint32_t mode_value) {
    // Both bounds are included. 0.5 (0x3F000000) passes in mode 2 and fails in the others; zero
    // and subnormals fail in mode 2 too, lying below SMALLEST_NORMAL.
    const uint32_t lowest = mode == 2 ? SMALLEST_NORMAL : ONE;
    const uint32_t highest = mode == 2 ? ONE : NINETY_NINE;
    return (mode_value & SIGN_BIT) == 0 && mode_value >= lowest && mode_value <= highest;
}

// An infinity has a zero fraction and is not a NaN, so configure_channel accepts it as an extra
// value.
bool is_nan(uint32_t value) {
    return (value & EXPONENT_BITS) == EXPONENT_BITS && (value & FRACTION_BITS) != 0;
}

// Expects a pair admits_parameter has passed. Mode 3 ignores its parameter; the default branch
// serves mode 4, where parameter 5 gives 0x45.
uint32_t control_byte(int32_t mode, int32_t mode_param) {
    const auto parameter = static_cast<uint32_t>(mode_param);
    switch (mode) {
    case 1:
        return parameter;
    case 2:
        return mode_param == 25 ? 0x20 : 0x00;
    case 3:
        return 0x20;
    default:
        return parameter | 0x40;
    }
}

bool library::addresses_channel(int32_t board, int32_t channel) const {
    return board >= 0 && board < board_count_ && channel >= 0 && channel < CHANNELS;
}

// Mode 0 marks a channel not configured, as admits_parameter refuses it. The address test comes
// first because it guards the table index.
bool library::configured(int32_t board, int32_t channel) const {
    return addresses_channel(board, channel) && table_[board].channels[channel].mode != 0;
}

int32_t library::configure_channel(int32_t board, int32_t channel, int32_t mode, int32_t mode_param,
                                   uint32_t mode_value, uint32_t extra_value_1,
                                   uint32_t extra_value_2) {
    // All tests run before the first store, so a refused call leaves the earlier settings whole.
    // Nothing is written to the board here; the mode reaches it through start.
    if (!addresses_channel(board, channel) || !admits_parameter(mode, mode_param) ||
        !admits_value(mode, mode_value) || is_nan(extra_value_1) || is_nan(extra_value_2)) {
        return 0;
    }
    channel_state &state = table_[board].channels[channel];
    state.mode = mode;
    state.mode_param = mode_param;
    state.mode_value = mode_value;
    state.extra_value_1 = extra_value_1;
    state.extra_value_2 = extra_value_2;
    // Unsigned wrap is harmless: at tick 5 this stores 0xFFFFFFF0, and the later subtraction still
    // gives 21.
    state.started_at = GetTickCount() - CONFIG_AGE;
    return 1;
}

// Callers must have checked board and channel, since the table is indexed directly. The port is
// summed in 32 bits so that it cannot wrap: base 0xFFFC, channel 1, offset 0 gives 0x10000, which
// is refused. A failed read also gives 0.
int32_t library::read_register(int32_t board, int32_t channel, uint32_t offset) {
    const board_state &record = table_[board];
    const uint32_t port = record.io_base + 4U * static_cast<uint32_t>(channel) + offset;
    if (port > HIGHEST_PORT) {
        return 0;
    }
    uint32_t value = 0;
    if (PlxIoPortRead(record.device_handle, port, SDK_ACCESS_8BIT, &value) != SDK_SUCCESS) {
        return 0;
    }
    return static_cast<int32_t>(value & 0xFFU);
}

void library::write_register(int32_t board, int32_t channel, uint32_t offset, uint32_t byte) {
    const board_state &record = table_[board];
    const uint32_t port = record.io_base + 4U * static_cast<uint32_t>(channel) + offset;
    if (port > HIGHEST_PORT) {
        return;
    }
    uint32_t value = byte;
    PlxIoPortWrite(record.device_handle, port, SDK_ACCESS_8BIT, &value);
}

// Low byte first: bytes 0x34, 0x12, 0x01 give 52 + 4608 + 65536 = 70196. The highest result is
// 0xFFFFFF, so a count never collides with the -1 of get_count.
int32_t library::count_reading(int32_t board, int32_t channel) {
    int32_t count = 0;
    int32_t weight = 1;
    for (uint32_t offset : COUNT_OFFSETS) {
        count += weight * read_register(board, channel, offset);
        weight *= 256;
    }
    return count;
}

int32_t library::get_status(int32_t board, int32_t channel) {
    if (!configured(board, channel)) {
        return -1;
    }
    return read_register(board, channel, STATUS_OFFSET);
}

int32_t library::isready(int32_t board, int32_t channel) {
    const int32_t status = get_status(board, channel);
    if (status == -1) {
        return -1;
    }
    return (status & READY_BIT) != 0 ? 1 : 0;
}

int32_t library::get_count(int32_t board, int32_t channel) {
    if (!configured(board, channel)) {
        return -1;
    }
    // A channel not ready gets a single reading, with no test for stability.
    if (isready(board, channel) != 1) {
        return count_reading(board, channel);
    }
    // Each attempt takes a fresh pair, because the three bytes are read one after another and the
    // count may move between them. Readings of 255 and 256 discard the pair; the second is not
    // carried over.
    for (int attempt = 0; attempt < COUNT_ATTEMPTS; ++attempt) {
        const int32_t first = count_reading(board, channel);
        const int32_t second = count_reading(board, channel);
        if (first == second) {
            return first;
        }
    }
    return -1;
}

int32_t library::start(int32_t board, int32_t channel, int32_t mode_param) {
    if (!configured(board, channel)) {
        return 0;
    }
    channel_state &state = table_[board].channels[channel];
    // -1 keeps the stored parameter. One the mode does not admit is ignored likewise, and the
    // channel still starts with the old one.
    if (mode_param != -1 && admits_parameter(state.mode, mode_param)) {
        state.mode_param = mode_param;
    }
    write_register(board, channel, CONTROL_OFFSET, control_byte(state.mode, state.mode_param));
    state.started_at = GetTickCount();
    return 1;
}

int32_t library::auto_count_channel(int32_t board, int32_t channel, int32_t *count_out) {
    if (!configured(board, channel) || count_out == nullptr) {
        return -1;
    }
    // The mask is sound only because configured() has passed: the -1 of get_status would have the
    // ready bit set. get_count reads the status again, so a ready channel costs two status reads.
    if ((get_status(board, channel) & READY_BIT) != 0) {
        const int32_t count = get_count(board, channel);
        // Without a stable count the caller's value stays untouched, but the channel is restarted
        // all the same.
        if (count != -1) {
            *count_out = count;
        }
        return start(board, channel, -1);
    }
    const uint32_t since_start = GetTickCount() - table_[board].channels[channel].started_at;
    // Distance in either direction round the 32-bit clock: a start at 100 seen at tick 95 gives
    // 0xFFFFFFFB, hence 5, and the channel is still left alone.
    const uint32_t distance = since_start <= SIGN_BIT ? since_start : 0U - since_start;
    if (distance <= START_WAIT) {
        return 1;
    }
    return start(board, channel, -1);
}

int32_t library::auto_counts_board(int32_t board, int32_t *counts_out) {
    if (board < 0 || board >= board_count_ || counts_out == nullptr) {
        return -1;
    }
    for (int32_t channel = 0; channel < CHANNELS; ++channel) {
        // The result is dropped: a channel not configured leaves its entry of counts_out as it
        // was, and the others still run. counts_out must hold CHANNELS entries.
        auto_count_channel(board, channel, &counts_out[channel]);
    }
    return 1;
}

} // namespace model
