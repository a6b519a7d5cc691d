// SPDX-License-Identifier: MIT
#include "rate_motion.h"

namespace zelk_sim {

namespace {

// The remainder of a division that rounds down, so times before the timeline's origin (a
// virtual clock may start anywhere) move as smoothly as those after it.
int64_t floor_remainder(int64_t value, int64_t divisor) {
    const int64_t remainder = value % divisor;
    return remainder < 0 ? remainder + divisor : remainder;
}

int64_t floor_quotient(int64_t value, int64_t divisor) {
    return (value - floor_remainder(value, divisor)) / divisor;
}

// SplitMix64's mixing step: a random-looking number for every knot, the same on every run.
uint64_t mixed(uint64_t value) {
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27U)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31U);
}

double between(const rate_motion &motion, double share) {
    return static_cast<double>(motion.low) +
           share * (static_cast<double>(motion.high) - static_cast<double>(motion.low));
}

double knot_share(const rate_motion &motion, int64_t knot) {
    const uint64_t random = mixed(static_cast<uint64_t>(knot) ^ (uint64_t{motion.seed} << 40U));
    return static_cast<double>(random >> 11U) / 9007199254740992.0; // 53 bits: [0, 1)
}

} // namespace

uint32_t rate_at(const rate_motion &motion, int64_t now_ns, uint32_t steady_rate) {
    if (motion.shape == rate_shape::steady || motion.period_ns <= 0) {
        return steady_rate;
    }
    const double phase = static_cast<double>(floor_remainder(now_ns, motion.period_ns)) /
                         static_cast<double>(motion.period_ns);
    const int64_t knot = floor_quotient(now_ns, motion.period_ns);
    double rate = 0.0;
    if (motion.shape == rate_shape::ramp) {
        const bool rising = floor_remainder(knot, 2) == 0;
        rate = between(motion, rising ? phase : 1.0 - phase);
    } else {
        const double from = knot_share(motion, knot);
        const double to = knot_share(motion, knot + 1);
        rate = between(motion, from + phase * (to - from));
    }
    return static_cast<uint32_t>(rate + 0.5);
}

} // namespace zelk_sim
