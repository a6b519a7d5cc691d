// SPDX-License-Identifier: MIT
#include "watch/gate_timing.h"

#include <algorithm>

namespace zelk_tool {

namespace {

// In the first gate, each step looks 4 % past the lower bound (20 us at least): the first count
// then bounds its gate within 4 %, for a gate of 0.5 ms or more, after some 25 steps for the
// first half millisecond and some 100 up to a 20 ms gate. Once, for each channel.
constexpr int64_t CLOSE_LOOK_PERCENT = 4;
constexpr int64_t CLOSE_LOOK_LEAST_NS = 20'000;

// Later, while no delivery bounds the gate (it has changed), steps look 250 us past the lower
// bound, then twice as far each time, up to 4 ms: the gate is found again within a few steps
// whatever its length, and a channel that never gets ready costs few accesses.
constexpr int64_t FIRST_PROBE_NS = 250'000;
constexpr int64_t LONGEST_PROBE_NS = 4'000'000;

// Bounds this close are close enough: the delivery waits at most this long past the ready bit.
constexpr int64_t RESOLUTION_NS = 5'000;

// A step that finds the channel not ready this far past the upper bound means the gate changed.
constexpr int64_t REGROWN_GATE_NS = 1'000'000;

// Steps that close to the library's wait could fall either side of its millisecond tick, so
// whether the step restarted the channel is unknown: step after the wait instead, and learn no
// bound that late.
constexpr int64_t UNSURE_FROM_NS = LIBRARY_WAIT_NS - 1'500'000;
constexpr int64_t AFTER_WAIT_NS = LIBRARY_WAIT_NS + 500'000;

// A ready bit that never clears would have the channel stepped without pause: deliveries of one
// channel lie at least this far apart, and two steps within one gate at least the second.
constexpr int64_t LEAST_SPACING_NS = 100'000;
constexpr int64_t LEAST_STEP_GAP_NS = 20'000;

} // namespace

gate_timing::gate_timing(int64_t interval_ns)
    : interval_ns_(std::max<int64_t>(interval_ns, 0)), probe_ns_(FIRST_PROBE_NS) {}

int64_t gate_timing::probe_target() const {
    if (gate_high_ns_ < 0) {
        if (first_search_) {
            return gate_low_ns_ +
                   std::max(CLOSE_LOOK_LEAST_NS, gate_low_ns_ * CLOSE_LOOK_PERCENT / 100);
        }
        return gate_low_ns_ + probe_ns_;
    }
    if (gate_high_ns_ - gate_low_ns_ > RESOLUTION_NS) {
        return gate_low_ns_ + (gate_high_ns_ - gate_low_ns_) / 2;
    }
    return gate_high_ns_;
}

int64_t gate_timing::next_step_ns() const {
    if (!has_start_) {
        return 0;
    }
    int64_t since_start = probe_target();
    if (since_start > UNSURE_FROM_NS && since_start < AFTER_WAIT_NS) {
        since_start = AFTER_WAIT_NS;
    }
    int64_t next = started_ns_ + since_start;
    next = std::max(next, last_step_ns_ + LEAST_STEP_GAP_NS);
    if (delivered_before_) {
        next = std::max(next, last_delivery_ns_ + std::max(interval_ns_, LEAST_SPACING_NS));
    }
    return next;
}

gate_measure gate_timing::measured_gate() const {
    const int64_t high =
        gate_high_ns_ >= 0 ? std::min(gate_high_ns_, delivered_after_ns_) : delivered_after_ns_;
    const int64_t low = std::min(gate_low_ns_, high);
    return {low + (high - low) / 2, (high - low) / 2};
}

void gate_timing::stepped(int64_t before_ns, int64_t after_ns, bool delivered) {
    const int64_t since_start = before_ns - started_ns_;
    const bool learnt = has_start_ && since_start < UNSURE_FROM_NS;
    last_step_ns_ = before_ns;
    if (delivered) {
        if (learnt) {
            gate_high_ns_ = gate_high_ns_ < 0 ? since_start : std::min(gate_high_ns_, since_start);
            if (gate_low_ns_ >= gate_high_ns_) {
                // Two steps disagree (a late wake-up, a clock step): search below again.
                gate_low_ns_ = std::max<int64_t>(0, gate_high_ns_ - LONGEST_PROBE_NS);
            }
            delivered_gate_ns_ = gate_high_ns_;
        }
        if (has_start_) {
            first_search_ = false;
            delivered_after_ns_ = since_start;
        }
        has_start_ = true;
        started_ns_ = after_ns; // the restart is the step's last access
        last_delivery_ns_ = before_ns;
        delivered_before_ = true;
        probe_ns_ = FIRST_PROBE_NS;
        return;
    }
    if (!has_start_ || since_start >= LIBRARY_WAIT_NS) {
        // A freshly configured channel, or one whose wait was over: the step started it. A
        // channel whose first gate outlasted the wait is searched with the widening probes.
        first_search_ = first_search_ && !has_start_;
        has_start_ = true;
        started_ns_ = after_ns;
        probe_ns_ = FIRST_PROBE_NS;
        return;
    }
    if (!learnt) {
        return;
    }
    gate_low_ns_ = std::max(gate_low_ns_, since_start);
    if (gate_high_ns_ >= 0 && gate_low_ns_ >= gate_high_ns_) {
        if (gate_low_ns_ - gate_high_ns_ < REGROWN_GATE_NS) {
            // The bound was a little tight: a start stamped a little late, say.
            gate_high_ns_ = gate_low_ns_ + RESOLUTION_NS;
        } else {
            gate_high_ns_ = -1; // the gate has grown: find it afresh
            probe_ns_ = FIRST_PROBE_NS;
        }
    } else if (gate_high_ns_ < 0) {
        probe_ns_ = std::min(probe_ns_ * 2, LONGEST_PROBE_NS);
    }
}

} // namespace zelk_tool
