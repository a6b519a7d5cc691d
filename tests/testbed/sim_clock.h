/* SPDX-License-Identifier: MIT */
// The test bed's time: one continuous timeline on which the boards' gates run, fed by the real
// monotonic clock or by a virtual clock that moves only when told to, and the millisecond tick
// count read from it. A test bed bus gives it to its simulated bus as the boards' clock.
#ifndef ZELK_TESTBED_SIM_CLOCK_H
#define ZELK_TESTBED_SIM_CLOCK_H

#include "simulator/bus_clock.h"

#include <cstdint>

namespace zelk_sim {

class sim_clock : public bus_clock {
public:
    // Nanoseconds on the timeline. It never jumps when the clock switches source, so gates
    // that are open keep the time they have run.
    int64_t now_ns() const override;

    // Milliseconds modulo 2^32. Under the real clock it is the system's monotonic clock, as
    // the POSIX platform layer's GetTickCount reads it.
    uint32_t ticks() const;

    bool is_virtual() const { return virtual_; }
    void use_virtual(uint32_t start_ticks);
    void use_real();
    void advance(int64_t nanoseconds); // virtual clock only; it stops some 73 years on

private:
    bool virtual_ = false;
    int64_t virtual_ns_ = 0;
    int64_t real_offset_ns_ = 0; // timeline - monotonic clock, under the real clock
    int64_t tick_offset_ns_ = 0; // tick time - timeline
};

} // namespace zelk_sim

#endif
