/* SPDX-License-Identifier: MIT */
// The time the boards' gates and moving rates run on: the monotonic clock, unless a bus is given
// a clock of its own (the test bed, tests/testbed, gives one that moves only when told to).
#ifndef ZELK_SIM_BUS_CLOCK_H
#define ZELK_SIM_BUS_CLOCK_H

#include <cstdint>

namespace zelk_sim {

class bus_clock {
public:
    virtual ~bus_clock() = default;
    // Nanoseconds on one continuous timeline.
    virtual int64_t now_ns() const = 0;
};

// The system's monotonic clock in nanoseconds, the clock the POSIX platform layer's
// GetTickCount reads.
int64_t monotonic_ns();

} // namespace zelk_sim

#endif
