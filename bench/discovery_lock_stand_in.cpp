// SPDX-License-Identifier: MIT
// What the unlocked copy of the benchmarks' library calls instead of the discovery lock: the
// linker (--wrap) sends the core's calls of lock_discovery and unlock_discovery here. Each only
// counts, so that the benchmark can show that the copy's discoveries came through it.
#include "discovery_lock_stand_in.h"

namespace {

uint64_t stand_in_calls;

} // namespace

// The names GNU ld gives the wrapped C++ functions: __wrap_ before their mangled names.
extern "C" void lock_stand_in() __asm__("__wrap__Z14lock_discoveryv");
extern "C" void unlock_stand_in() __asm__("__wrap__Z16unlock_discoveryv");

extern "C" void lock_stand_in() {
    ++stand_in_calls;
}

extern "C" void unlock_stand_in() {
    ++stand_in_calls;
}

extern "C" uint64_t zelk_bench_lock_stand_in_calls() {
    return stand_in_calls;
}
