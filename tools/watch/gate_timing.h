/* SPDX-License-Identifier: MIT */
// When to step one watched channel next, and how long its gate is. The channel's gate (from its
// start to its ready bit) is learnt from the steps themselves: a step that finds it not ready
// shows the gate is longer than the time since the start, a step that delivers shows it is at
// most that long. In the channel's first gate the steps look closely, each a little (4 %) past
// the last, so that the first count already comes with a gate known within 4 %; between the two
// bounds later steps probe halfway, so the bounds close in within a few gates; then every step
// lands just after the ready bit sets, delivering at once. A channel is not stepped in between,
// so a delivery costs the library's nine port accesses and seldom one more.
#ifndef ZELK_TOOLS_GATE_TIMING_H
#define ZELK_TOOLS_GATE_TIMING_H

#include "channel/ready_wait.h"

#include <cstdint>

namespace zelk_tool {

// A step of a channel not ready this long after its start restarts it (the library's wait).
constexpr int64_t LIBRARY_WAIT_NS = int64_t{RESTART_AFTER_MS} * 1'000'000;

// A gate as the steps bound it: it lies within `gate_ns` plus or minus `error_ns`.
struct gate_measure {
    int64_t gate_ns = 0;
    int64_t error_ns = 0;
};

class gate_timing {
public:
    // No two deliveries of the channel lie closer together than `interval_ns`.
    explicit gate_timing(int64_t interval_ns);

    // When the channel should next be stepped, on the watch's clock; 0 before its first step.
    int64_t next_step_ns() const;

    // A step that began at `before_ns` and ended at `after_ns`, and whether it delivered a count.
    void stepped(int64_t before_ns, int64_t after_ns, bool delivered);

    // The gate as the deliveries have shown it, kept while a silent channel is searched for its
    // gate afresh: 0 before the first delivery.
    int64_t gate_ns() const { return delivered_gate_ns_; }

    // The gate of the count the last step delivered: midway between the longest time from a
    // start at which a step found the channel not ready and the shortest at which one found it
    // ready (the delivering step itself, or an earlier one, for a gate does not change).
    gate_measure measured_gate() const;

private:
    int64_t probe_target() const;

    int64_t interval_ns_;
    bool has_start_ = false;         // the first step starts a freshly configured channel
    bool first_search_ = true;       // the first gate, searched closely
    int64_t started_ns_ = 0;         // the channel's last start, as the end of that step
    int64_t last_step_ns_ = 0;       // when the last step began
    int64_t last_delivery_ns_ = 0;   // when the last delivering step began
    int64_t delivered_after_ns_ = 0; // how long after its start the last delivering step began
    bool delivered_before_ = false;
    int64_t gate_low_ns_ = 0;   // the gate is longer than this
    int64_t gate_high_ns_ = -1; // the gate is at most this; -1 while unknown
    int64_t probe_ns_;          // while the upper bound is unknown: how far past the lower to look
    int64_t delivered_gate_ns_ = 0;
};

} // namespace zelk_tool

#endif
