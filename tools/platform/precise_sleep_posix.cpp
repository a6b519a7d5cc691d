// SPDX-License-Identifier: MIT
#include "platform/precise_sleep.h"

#include <cerrno>
#include <ctime>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace zelk_tool {

namespace {

constexpr int64_t NS_PER_S = 1'000'000'000;

// Wakes are otherwise rounded up by the timer slack, 50 us by default.
void ask_for_exact_wakes() {
#if defined(__linux__)
    static const bool asked = [] {
        (void)prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        return true;
    }();
    (void)asked;
#endif
}

} // namespace

int64_t steady_now_ns() {
    timespec now{};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * NS_PER_S + now.tv_nsec;
}

void sleep_until_ns(int64_t deadline_ns) {
    ask_for_exact_wakes();
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(deadline_ns / NS_PER_S);
    deadline.tv_nsec = static_cast<long>(deadline_ns % NS_PER_S);
    // An interrupted sleep returns EINTR: the caller looks at why and sleeps again if it must.
    (void)clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
}

} // namespace zelk_tool
