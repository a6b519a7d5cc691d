/* SPDX-License-Identifier: MIT */
// One simulated counter channel: its input rate, its gate, and what its four registers read.
#ifndef ZELK_SIM_COUNTER_CHANNEL_H
#define ZELK_SIM_COUNTER_CHANNEL_H

#include "injected_failure.h"
#include "rate_motion.h"

#include <array>
#include <optional>

#include <cstdint>

namespace zelk_sim {

constexpr uint32_t COUNT_MASK = 0xFFFFFF; // counts wrap at 2^24
constexpr uint8_t READY_BIT = 0x80;
constexpr uint32_t STATUS_OFFSET = 3;

enum class ready_override { follows_gate, stuck_clear, stuck_set };

struct counter_channel {
    uint32_t rate = 0;         // pulses per second at the input
    rate_motion motion;        // a rate that moves: it sets `rate` at each start
    int32_t last_control = -1; // -1 until the first control byte
    uint64_t starts = 0;

    // Times on the simulator's timeline, in nanoseconds. The gate runs from gate_start to
    // gate_end; pulse_ns holds rate x time summed over the gate's earlier rates, up to
    // segment_start, so a rate change within a gate keeps what was counted.
    int64_t gate_end = 0;
    int64_t segment_start = 0;
    uint64_t pulse_ns = 0;

    // Faults.
    std::array<std::optional<injected_failure>, 4> failing_reads; // by offset
    std::optional<injected_failure> failing_writes;
    ready_override ready = ready_override::follows_gate;
    bool restless = false;
    uint32_t restless_moves = 0;
};

// Gate length in microseconds selected by a control byte; see zelk_sim_gate_us.
uint32_t gate_us(uint32_t control_byte);

// Restarts the channel with `control_byte` at time `now`.
void start_channel(counter_channel &channel, uint8_t control_byte, int64_t now);

void change_rate(counter_channel &channel, uint32_t rate, int64_t now);

// What a read of register `offset` (0 to 3) answers at `now`. Not const: a read of count byte
// 0 moves a restless count.
uint8_t read_register(counter_channel &channel, uint32_t offset, int64_t now);

} // namespace zelk_sim

#endif
