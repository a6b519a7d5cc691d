// SPDX-License-Identifier: MIT
#include "platform/precise_sleep.h"

#include <windows.h>

namespace zelk_tool {

namespace {

constexpr int64_t NS_PER_S = 1'000'000'000;
constexpr int64_t NS_PER_100NS = 100;
// Windows 10 1803 and later: a waitable timer that is not rounded to the system tick.
constexpr DWORD HIGH_RESOLUTION_TIMER = 0x00000002;

int64_t counter_frequency() {
    static const int64_t frequency = [] {
        LARGE_INTEGER value{};
        QueryPerformanceFrequency(&value);
        return static_cast<int64_t>(value.QuadPart);
    }();
    return frequency;
}

HANDLE sleep_timer() {
    static HANDLE timer = [] {
        HANDLE made =
            CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION_TIMER, TIMER_ALL_ACCESS);
        return made != nullptr ? made
                               : CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }();
    return timer;
}

} // namespace

int64_t steady_now_ns() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const int64_t frequency = counter_frequency();
    return now.QuadPart / frequency * NS_PER_S + now.QuadPart % frequency * NS_PER_S / frequency;
}

void sleep_until_ns(int64_t deadline_ns) {
    const int64_t remaining = deadline_ns - steady_now_ns();
    if (remaining <= 0) {
        return;
    }
    HANDLE timer = sleep_timer();
    LARGE_INTEGER due{};
    due.QuadPart = -(remaining / NS_PER_100NS); // negative: relative to now
    if (timer == nullptr || SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) == 0) {
        Sleep(static_cast<DWORD>(remaining / 1'000'000));
        return;
    }
    (void)WaitForSingleObject(timer, INFINITE);
}

} // namespace zelk_tool
