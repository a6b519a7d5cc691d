// SPDX-License-Identifier: MIT
#include "bench_clock.h"

#include "platform/tick_count.h"

namespace {

// Answers GetTickCount from a counter that steps after each read: after set(1000, 5) the first
// read gives 1000 and the next 1005.
uint32_t ticks;
uint32_t step;
uint64_t read_count;

} // namespace

namespace bench_clock {

void set(uint32_t now, uint32_t step_per_read) {
    ticks = now;
    step = step_per_read;
    read_count = 0;
}

uint64_t reads() {
    return read_count;
}

} // namespace bench_clock

extern "C" uint32_t GetTickCount(void) {
    ++read_count;
    const uint32_t now = ticks;
    ticks += step;
    return now;
}
