// SPDX-License-Identifier: MIT
// The tick count from the monotonic clock: milliseconds since an arbitrary start, modulo 2^32,
// like the Windows tick counter, and never moved by changes of the wall-clock time.
#include "platform/tick_count.h"

#include <ctime>

extern "C" uint32_t GetTickCount(void) {
    timespec now{};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    constexpr uint64_t ms_per_s = 1000;
    constexpr uint64_t ns_per_ms = 1000000;
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * ms_per_s +
                        static_cast<uint64_t>(now.tv_nsec) / ns_per_ms;
    return static_cast<uint32_t>(ms);
}
