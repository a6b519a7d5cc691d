// SPDX-License-Identifier: MIT
#include "watch/watch_loop.h"

#include "watch/gate_timing.h"
#include "zelk.h"

#include <algorithm>
#include <cstdio>

namespace zelk_tool {

namespace {

constexpr int64_t NS_PER_MS = 1'000'000;
constexpr double NS_PER_S = 1e9;

struct watched_channel {
    channel_address where;
    gate_timing timing;
    uint64_t readings = 0;
    bool stepped_once = false;
    int64_t last_count_ns = 0; // or the start of the watch
    bool warned_silent = false;
};

// How long a channel may go without a count before the watch says so: so many of its gates (the
// library's wait for a channel whose gate is not known yet), or of the interval if longer.
int64_t silence_limit_ns(const watched_channel &channel, const watch_plan &plan) {
    const int64_t gate = channel.timing.gate_ns() > 0 ? channel.timing.gate_ns() : LIBRARY_WAIT_NS;
    return plan.silent_gates * std::max(gate, plan.interval_ns);
}

// Names what the silence is measured in: the gate the channel showed, the library's wait while
// its gate is not known, or the interval when that is longer.
std::string silence_text(const watched_channel &channel, int64_t silent_ns,
                         const watch_plan &plan) {
    const int64_t gate = channel.timing.gate_ns();
    const auto in_ms = [](int64_t ns) { return static_cast<double>(ns) / 1e6; };
    char unit[64];
    if (plan.interval_ns > std::max(gate, gate > 0 ? 0 : LIBRARY_WAIT_NS)) {
        (void)std::snprintf(unit, sizeof unit, "its interval of %g ms", in_ms(plan.interval_ns));
    } else if (gate > 0) {
        (void)std::snprintf(unit, sizeof unit, "its gate of %.3f ms", in_ms(gate));
    } else {
        (void)std::snprintf(unit, sizeof unit, "the library's %g ms wait (no gate seen yet)",
                            in_ms(LIBRARY_WAIT_NS));
    }
    return "board " + std::to_string(channel.where.board) + " channel " +
           std::to_string(channel.where.channel) + ": no count for " +
           std::to_string(silent_ns / NS_PER_MS) + " ms, " + std::to_string(plan.silent_gates) +
           " times " + unit + "; watching on";
}

class watch_run {
public:
    watch_run(const std::vector<channel_address> &channels, const watch_plan &plan,
              watch_clock &clock, watch_sink &sink,
              const std::function<void(const std::string &)> &warn)
        : plan_(plan), clock_(clock), sink_(sink), warn_(warn), start_ns_(clock.now_ns()) {
        for (const channel_address &where : channels) {
            channels_.push_back({where, gate_timing(plan.interval_ns), 0, false, 0, false});
        }
        result_.readings.assign(channels.size(), 0);
    }

    watch_result run() {
        while (true) {
            if (clock_.interrupted()) {
                return end(watch_end::interrupted);
            }
            if (duration_over(elapsed())) {
                return end(watch_end::duration);
            }
            if (!step_due_channels()) {
                return end(watch_end::output_failed);
            }
            if (every_channel_done()) {
                return end(watch_end::readings);
            }
            if (!sink_.round_done(elapsed())) {
                return end(watch_end::output_failed);
            }
            warn_of_silent_channels(elapsed());
            clock_.sleep_until(next_wake_ns());
        }
    }

private:
    int64_t elapsed() { return clock_.now_ns() - start_ns_; }

    bool duration_over(int64_t elapsed_ns) const {
        return plan_.duration_ns && elapsed_ns >= *plan_.duration_ns;
    }

    bool channel_done(const watched_channel &channel) const {
        return plan_.readings && channel.readings >= *plan_.readings;
    }

    bool every_channel_done() const {
        return std::all_of(
            channels_.begin(), channels_.end(),
            [this](const watched_channel &channel) { return channel_done(channel); });
    }

    // Steps every channel whose time has come, again and again while stepping some made the time
    // of others come: channels started together stay together.
    bool step_due_channels() {
        bool stepped = true;
        while (stepped) {
            stepped = false;
            const int64_t now = elapsed();
            for (size_t index = 0; index < channels_.size(); ++index) {
                watched_channel &channel = channels_[index];
                if (channel_done(channel) || channel.timing.next_step_ns() > now) {
                    continue;
                }
                if (!step(index, channel)) {
                    return false;
                }
                stepped = true;
            }
        }
        return true;
    }

    bool step(size_t index, watched_channel &channel) {
        int32_t count = -1;
        const int64_t before = elapsed();
        (void)zelk_auto_count_channel(channel.where.board, channel.where.channel, &count);
        const int64_t after = elapsed();
        const bool delivered = count >= 0;
        channel.timing.stepped(before, after, delivered);
        // The first step of a freshly configured channel delivers only what its ready bit held
        // from before the watch, if anything: no count of this watch's settings.
        const bool stale = !channel.stepped_once;
        channel.stepped_once = true;
        if (!delivered || stale) {
            return true;
        }
        ++channel.readings;
        ++result_.readings[index];
        ++result_.total_readings;
        channel.last_count_ns = before;
        channel.warned_silent = false;
        const gate_measure gate = channel.timing.measured_gate();
        return sink_.delivered({before, index, count, gate.gate_ns, gate.error_ns});
    }

    void warn_of_silent_channels(int64_t elapsed_ns) {
        for (watched_channel &channel : channels_) {
            const int64_t silent = elapsed_ns - channel.last_count_ns;
            if (!channel.warned_silent && !channel_done(channel) &&
                silent >= silence_limit_ns(channel, plan_)) {
                warn_(silence_text(channel, silent, plan_));
                channel.warned_silent = true;
            }
        }
    }

    int64_t next_wake_ns() const {
        int64_t next = sink_.next_round_ns();
        for (const watched_channel &channel : channels_) {
            if (!channel_done(channel)) {
                next = std::min(next, channel.timing.next_step_ns());
                if (!channel.warned_silent) {
                    next = std::min(next, channel.last_count_ns + silence_limit_ns(channel, plan_));
                }
            }
        }
        if (plan_.duration_ns) {
            next = std::min(next, *plan_.duration_ns);
        }
        // Nothing due ever (every channel done, or a sink that never asks): the sleep is cut
        // into slices all the same, so any far time will do.
        return next > std::numeric_limits<int64_t>::max() - start_ns_
                   ? std::numeric_limits<int64_t>::max()
                   : start_ns_ + next;
    }

    watch_result end(watch_end why) {
        result_.end = why;
        result_.elapsed_ns = elapsed();
        if (!sink_.finish(result_.elapsed_ns) && why != watch_end::output_failed) {
            result_.end = watch_end::output_failed;
        }
        return result_;
    }

    const watch_plan &plan_;
    watch_clock &clock_;
    watch_sink &sink_;
    const std::function<void(const std::string &)> &warn_;
    int64_t start_ns_;
    std::vector<watched_channel> channels_;
    watch_result result_;
};

} // namespace

double watch_reading::rate_hz() const {
    return gate_ns > 0 ? static_cast<double>(count) * NS_PER_S / static_cast<double>(gate_ns) : 0.0;
}

watch_result run_watch_loop(const std::vector<channel_address> &channels, const watch_plan &plan,
                            watch_clock &clock, watch_sink &sink,
                            const std::function<void(const std::string &)> &warn) {
    watch_run run(channels, plan, clock, sink, warn);
    return run.run();
}

} // namespace zelk_tool
