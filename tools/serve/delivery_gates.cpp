// SPDX-License-Identifier: MIT
#include "serve/delivery_gates.h"

namespace zelk_tool {

delivery_gates::delivery_gates(size_t channels) : timings_(channels, gate_timing(0)) {}

int64_t delivery_gates::delivered(size_t index, int64_t elapsed_ns) {
    gate_timing &timing = timings_.at(index);
    // The restart is the delivering step's last access, a few microseconds after its start: the
    // gate comes out longer by as much, never shorter.
    timing.stepped(elapsed_ns, elapsed_ns, true);
    return timing.gate_ns();
}

} // namespace zelk_tool
