/* SPDX-License-Identifier: MIT */
// Sleeping to a point on the steady clock with the precision a gate of a few milliseconds needs:
// the system's default timer slack (50 us on Linux) or its 15.6 ms tick (Windows) would add to
// every delivery. One small file per platform (precise_sleep_posix.cpp, _windows.cpp).
#ifndef ZELK_TOOLS_PRECISE_SLEEP_H
#define ZELK_TOOLS_PRECISE_SLEEP_H

#include <cstdint>

namespace zelk_tool {

// The steady clock, in nanoseconds.
int64_t steady_now_ns();

// Sleeps until steady_now_ns() reaches `deadline_ns` (returns at once when it has). A signal
// may end the sleep early.
void sleep_until_ns(int64_t deadline_ns);

} // namespace zelk_tool

#endif
