/* SPDX-License-Identifier: MIT */
// A channel's input rate that moves with time, so that counts on a demo's screen look alive:
// it ramps between two rates, up and down again, or wanders between them at random. The rate
// for a gate is taken when the gate starts.
#ifndef ZELK_SIM_RATE_MOTION_H
#define ZELK_SIM_RATE_MOTION_H

#include <cstdint>

namespace zelk_sim {

enum class rate_shape {
    steady, // the channel's own rate
    ramp,   // from low to high in one period, back down in the next
    wander, // a new random rate from low to high every period, approached in a straight line
};

struct rate_motion {
    rate_shape shape = rate_shape::steady;
    uint32_t low = 0; // pulses per second
    uint32_t high = 0;
    int64_t period_ns = 0;
    uint32_t seed = 0; // channels that wander each take their own way
};

// The rate at `now_ns` on the simulator's timeline; `steady_rate` for a rate that does not move.
uint32_t rate_at(const rate_motion &motion, int64_t now_ns, uint32_t steady_rate);

} // namespace zelk_sim

#endif
