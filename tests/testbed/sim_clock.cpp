// SPDX-License-Identifier: MIT
#include "sim_clock.h"

namespace zelk_sim {

namespace {

constexpr int64_t NS_PER_MS = 1000000;

// The virtual clock stops here, about 73 years on, so that no sum of times on the timeline can
// overflow: a test that steps the clock by 49 days at every tick read gets there in some 540
// reads.
constexpr int64_t LATEST_NS = INT64_MAX / 4;

} // namespace

int64_t sim_clock::now_ns() const {
    return virtual_ ? virtual_ns_ : monotonic_ns() + real_offset_ns_;
}

uint32_t sim_clock::ticks() const {
    return static_cast<uint32_t>(static_cast<uint64_t>((now_ns() + tick_offset_ns_) / NS_PER_MS));
}

void sim_clock::use_virtual(uint32_t start_ticks) {
    virtual_ns_ = now_ns();
    virtual_ = true;
    tick_offset_ns_ = static_cast<int64_t>(start_ticks) * NS_PER_MS - virtual_ns_;
}

void sim_clock::use_real() {
    const int64_t now = now_ns();
    virtual_ = false;
    real_offset_ns_ = now - monotonic_ns();
    tick_offset_ns_ = -real_offset_ns_;
}

void sim_clock::advance(int64_t nanoseconds) {
    if (virtual_) {
        virtual_ns_ = nanoseconds < LATEST_NS - virtual_ns_ ? virtual_ns_ + nanoseconds : LATEST_NS;
    }
}

} // namespace zelk_sim
