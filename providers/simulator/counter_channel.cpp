// SPDX-License-Identifier: MIT
#include "counter_channel.h"

#include <algorithm>

namespace zelk_sim {

namespace {

constexpr int64_t NS_PER_US = 1000;
constexpr uint64_t NS_PER_S = 1000000000;

constexpr uint32_t GATE_FIXED_BIT = 0x20;
constexpr uint32_t GATE_QUARTER_MS_BIT = 0x40;
constexpr uint32_t GATE_LENGTH_MASK = 0x1F;
constexpr uint32_t CONTROL_ECHO_MASK = 0x7F;

bool started(const counter_channel &channel) {
    return channel.last_control >= 0;
}

// The end of the counted time: the gate stops counting at its end.
int64_t counted_until(const counter_channel &channel, int64_t now) {
    return std::max(channel.segment_start, std::min(now, channel.gate_end));
}

uint32_t count_at(const counter_channel &channel, int64_t now) {
    if (!started(channel)) {
        return 0;
    }
    const auto segment = static_cast<uint64_t>(counted_until(channel, now) - channel.segment_start);
    const uint64_t pulses = (channel.pulse_ns + channel.rate * segment) / NS_PER_S;
    return static_cast<uint32_t>(pulses) & COUNT_MASK;
}

bool ready_at(const counter_channel &channel, int64_t now) {
    switch (channel.ready) {
    case ready_override::stuck_clear:
        return false;
    case ready_override::stuck_set:
        return true;
    case ready_override::follows_gate:
        break;
    }
    return started(channel) && now >= channel.gate_end;
}

uint8_t status_at(const counter_channel &channel, int64_t now) {
    const uint32_t echo = started(channel) ? static_cast<uint32_t>(channel.last_control) : 0;
    return static_cast<uint8_t>((ready_at(channel, now) ? READY_BIT : 0U) |
                                (echo & CONTROL_ECHO_MASK));
}

} // namespace

uint32_t gate_us(uint32_t control_byte) {
    const uint32_t length = control_byte & GATE_LENGTH_MASK;
    if ((control_byte & GATE_FIXED_BIT) != 0) {
        return 10000;
    }
    if ((control_byte & GATE_QUARTER_MS_BIT) != 0) {
        return (length == 0 ? 32 : length) * 250;
    }
    return (length == 0 ? 5 : length) * 1000;
}

void start_channel(counter_channel &channel, uint8_t control_byte, int64_t now) {
    channel.rate = rate_at(channel.motion, now, channel.rate);
    channel.last_control = control_byte;
    ++channel.starts;
    channel.segment_start = now;
    channel.gate_end = now + NS_PER_US * gate_us(control_byte);
    channel.pulse_ns = 0;
}

void change_rate(counter_channel &channel, uint32_t rate, int64_t now) {
    if (started(channel)) {
        const int64_t until = counted_until(channel, now);
        channel.pulse_ns += channel.rate * static_cast<uint64_t>(until - channel.segment_start);
        channel.segment_start = until;
    }
    channel.rate = rate;
}

uint8_t read_register(counter_channel &channel, uint32_t offset, int64_t now) {
    if (offset == STATUS_OFFSET) {
        return status_at(channel, now);
    }
    if (channel.restless && offset == 0) {
        ++channel.restless_moves;
    }
    const uint32_t restless_moves = channel.restless ? channel.restless_moves : 0;
    const uint32_t count = (count_at(channel, now) + restless_moves) & COUNT_MASK;
    return static_cast<uint8_t>(count >> (8U * offset));
}

} // namespace zelk_sim
