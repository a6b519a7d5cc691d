/* SPDX-License-Identifier: MIT */
// The tick counter the benchmarks link in place of the system's: it answers a value the
// benchmark sets and advances it by a fixed step on every read, so a path that depends on the
// time (a channel still waiting, or one whose wait is over) stays on that path for every
// iteration.
#ifndef ZELK_BENCH_BENCH_CLOCK_H
#define ZELK_BENCH_BENCH_CLOCK_H

#include <cstdint>

namespace bench_clock {

// Also restarts the count of reads.
void set(uint32_t now, uint32_t step_per_read);

uint64_t reads();

} // namespace bench_clock

#endif
