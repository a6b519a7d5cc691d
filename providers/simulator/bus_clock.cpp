// SPDX-License-Identifier: MIT
#include "bus_clock.h"

#include <chrono>

namespace zelk_sim {

int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace zelk_sim
