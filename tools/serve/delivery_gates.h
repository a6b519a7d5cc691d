/* SPDX-License-Identifier: MIT */
// The gate of each served channel, for the metrics and the page. The watch loop learns every
// channel's gate from its steps, but hands its sink only the counts; so the sink learns it again
// from the deliveries, with the loop's own gate_timing. Each delivery restarts the channel, so
// the time from one delivery to the next is at most the gate plus a step, and as the loop lands
// its steps just after the ready bit, the least such time is the gate within a few microseconds.
// A delivery later than the library's wait (a lost gate) shows nothing and is passed over.
#ifndef ZELK_TOOLS_DELIVERY_GATES_H
#define ZELK_TOOLS_DELIVERY_GATES_H

#include "watch/gate_timing.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk_tool {

class delivery_gates {
public:
    explicit delivery_gates(size_t channels);

    // Channel `index` delivered a count `elapsed_ns` after the start: its gate as the deliveries
    // have shown it, 0 before the second one.
    int64_t delivered(size_t index, int64_t elapsed_ns);

private:
    std::vector<gate_timing> timings_;
};

} // namespace zelk_tool

#endif
