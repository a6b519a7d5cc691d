/* SPDX-License-Identifier: MIT */
// The automatic cycle over the watched channels: each channel stepped when its gate should be
// over (gate_timing), its counts handed to a sink, until a duration, a number of readings per
// channel, Ctrl-C or a failed output ends it. It runs on any watch_clock, so tests drive it on
// the simulator's virtual clock.
#ifndef ZELK_TOOLS_WATCH_LOOP_H
#define ZELK_TOOLS_WATCH_LOOP_H

#include "watch/watch_clock.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zelk_tool {

struct channel_address {
    int32_t board = 0;
    int32_t channel = 0;
};

// One count a channel delivered, and the gate it was counted over as the loop measured it: from
// the channel's start to its ready bit, as the steps saw them on this PC's clock. A measurement
// of the PC's timing, not the board's figure: within `gate_error_ns`, which closes to a few
// microseconds once the loop has learnt the gate.
struct watch_reading {
    int64_t elapsed_ns = 0; // when the delivering step began, from the watch's start
    size_t index = 0;       // the channel's place in the watched list
    int32_t count = 0;
    int64_t gate_ns = 0;
    int64_t gate_error_ns = 0;

    // The channel's input rate over the gate, pulses per second: count / gate.
    double rate_hz() const;
};

struct watch_plan {
    int64_t interval_ns = 0;            // least time between two counts of one channel
    std::optional<int64_t> duration_ns; // stop this long after the start
    std::optional<uint64_t> readings;   // stop each channel after this many counts
    int64_t silent_gates = 10;          // warn of a channel without a count for this many gates
};

// Where the counts go. A false answer means the output failed: the watch ends.
class watch_sink {
public:
    watch_sink() = default;
    watch_sink(const watch_sink &) = delete;
    watch_sink &operator=(const watch_sink &) = delete;
    virtual ~watch_sink() = default;

    // A channel of the watched list delivered a count.
    virtual bool delivered(const watch_reading &reading) = 0;
    // After every round of steps; a sink that shows something now and then does it here.
    virtual bool round_done(int64_t elapsed_ns) = 0;
    // When round_done next has something to do; the watch wakes for it.
    virtual int64_t next_round_ns() const { return std::numeric_limits<int64_t>::max(); }
    virtual bool finish(int64_t elapsed_ns) = 0;
    // A message is about to go to standard error, which may be the same terminal: a sink that
    // redraws in place gets out of its way and draws again below it.
    virtual void make_room_for_message() {}
};

enum class watch_end { duration, readings, interrupted, output_failed };

struct watch_result {
    watch_end end = watch_end::interrupted;
    std::vector<uint64_t> readings; // per watched channel
    uint64_t total_readings = 0;
    int64_t elapsed_ns = 0;
};

// Steps the channels (configured already) until the plan or the clock ends the watch. `warn`
// receives a sentence about a channel that has gone silent.
watch_result run_watch_loop(const std::vector<channel_address> &channels, const watch_plan &plan,
                            watch_clock &clock, watch_sink &sink,
                            const std::function<void(const std::string &)> &warn);

} // namespace zelk_tool

#endif
