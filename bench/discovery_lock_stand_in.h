/* SPDX-License-Identifier: MIT */
// The unlocked copy of the benchmarks' library: the core whole, its discovery lock replaced by
// stand-ins that only count their calls (discovery_lock_stand_in.cpp).
#ifndef ZELK_BENCH_DISCOVERY_LOCK_STAND_IN_H
#define ZELK_BENCH_DISCOVERY_LOCK_STAND_IN_H

#include <cstdint>

// Calls of the stand-ins since the copy was loaded: two a discovery.
extern "C" uint64_t zelk_bench_lock_stand_in_calls();

#endif
