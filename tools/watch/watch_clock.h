/* SPDX-License-Identifier: MIT */
// The clock a watch runs on: the real one in the tool, the simulator's virtual one in tests.
#ifndef ZELK_TOOLS_WATCH_CLOCK_H
#define ZELK_TOOLS_WATCH_CLOCK_H

#include <cstdint>

namespace zelk_tool {

class watch_clock {
public:
    watch_clock() = default;
    watch_clock(const watch_clock &) = delete;
    watch_clock &operator=(const watch_clock &) = delete;
    virtual ~watch_clock() = default;

    // Nanoseconds on a steady clock.
    virtual int64_t now_ns() = 0;
    // Returns at `deadline_ns`, or sooner when the watch is interrupted.
    virtual void sleep_until(int64_t deadline_ns) = 0;
    // Whether the user asked the watch to end (Ctrl-C).
    virtual bool interrupted() = 0;
};

// The steady clock of the system; Ctrl-C ends a sleep within 20 ms.
class system_watch_clock : public watch_clock {
public:
    system_watch_clock();
    int64_t now_ns() override;
    void sleep_until(int64_t deadline_ns) override;
    bool interrupted() override;

private:
    void learn_lateness(int64_t lateness_ns);

    int64_t lead_ns_ = 0; // how much earlier than a deadline the last sleep ends
};

} // namespace zelk_tool

#endif
