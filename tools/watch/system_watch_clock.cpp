// SPDX-License-Identifier: MIT
#include "platform/precise_sleep.h"
#include "platform/terminal.h"
#include "watch/watch_clock.h"

#include <algorithm>

namespace zelk_tool {

namespace {

// Sleeps are cut into slices this long, so Ctrl-C ends a watch quickly whatever it waits for.
constexpr int64_t LONGEST_SLICE_NS = 20'000'000;

// A sleep ends some tens of microseconds late (seen: 60 us typical in a virtual machine, with
// the timer slack at its least); on a 10 ms gate that alone would cost half a reading a
// second. So the last sleep before a deadline ends early by the lateness that most wakes
// exceed, and the few microseconds left are waited out awake.
constexpr int64_t LONGEST_LEAD_NS = 500'000;
constexpr int64_t LEAD_DOWN_SHARE = 4; // a wake earlier than the lead pulls it down fast,
constexpr int64_t LEAD_UP_SHARE = 64;  // a later one pushes it up slowly: a low quantile, so
                                       // that waiting awake stays rare and short

} // namespace

system_watch_clock::system_watch_clock() {
    catch_interrupt();
}

int64_t system_watch_clock::now_ns() {
    return steady_now_ns();
}

void system_watch_clock::sleep_until(int64_t deadline_ns) {
    while (!interrupted()) {
        const int64_t now = steady_now_ns();
        if (now >= deadline_ns) {
            return;
        }
        if (deadline_ns - now <= lead_ns_) {
            while (steady_now_ns() < deadline_ns) {
            }
            return;
        }
        const int64_t wake_at = std::min(deadline_ns - lead_ns_, now + LONGEST_SLICE_NS);
        sleep_until_ns(wake_at);
        if (wake_at == deadline_ns - lead_ns_ && !interrupted()) {
            learn_lateness(steady_now_ns() - wake_at);
        }
    }
}

void system_watch_clock::learn_lateness(int64_t lateness_ns) {
    const int64_t lateness = std::clamp<int64_t>(lateness_ns, 0, LONGEST_LEAD_NS);
    if (lateness < lead_ns_) {
        lead_ns_ -= (lead_ns_ - lateness) / LEAD_DOWN_SHARE;
    } else {
        lead_ns_ += (lateness - lead_ns_) / LEAD_UP_SHARE;
    }
}

bool system_watch_clock::interrupted() {
    return zelk_tool::interrupted();
}

} // namespace zelk_tool
