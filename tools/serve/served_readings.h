/* SPDX-License-Identifier: MIT */
// What zelk serve knows of the watched channels, shared between the watch loop, which adds each
// delivered count, and the server's thread, which takes a snapshot for every request. One lock
// guards it; a delivery and a snapshot each hold it for a few microseconds.
#ifndef ZELK_TOOLS_SERVED_READINGS_H
#define ZELK_TOOLS_SERVED_READINGS_H

#include "watch/watch_loop.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelk_tool {

// A served board: where it sits, as zelk_board_location tells.
struct board_identity {
    int32_t board = 0;
    int32_t bus = 0;
    int32_t slot = 0;
    int32_t io_base = 0;
};

// The chart on the page: one point a second, the mean of the counts delivered in that second.
constexpr size_t RECENT_SECONDS = 120;

// One channel as a request sees it.
struct channel_figures {
    channel_address where;
    uint64_t readings = 0;   // counts delivered since the server started
    uint64_t counts_sum = 0; // their sum: the pulses counted
    std::optional<int32_t> last_count;
    std::optional<int64_t> last_unix_ms; // when the last count was delivered
    std::optional<double> gate_seconds;  // once two deliveries have shown it
    // Whether the channel delivers: its last count, or the start, lies less than a second back.
    bool delivering = true;
    std::vector<std::optional<double>> recent; // oldest first; empty seconds without a value
};

struct readings_snapshot {
    std::string provider; // "simulated", "Linux PCI files", "vendor SDK"
    std::vector<board_identity> boards;
    std::vector<channel_figures> channels;
};

class served_readings {
public:
    // `start_unix_ms`: the wall-clock time at which the watch's elapsed time was 0.
    served_readings(const std::vector<channel_address> &channels,
                    std::vector<board_identity> boards, std::string provider,
                    int64_t start_unix_ms);

    // Channel `index` delivered `count`, `elapsed_ns` after the start; its gate as measured, or 0
    // while unknown.
    void delivered(int64_t elapsed_ns, size_t index, int32_t count, int64_t gate_ns);

    // The figures as they stand `elapsed_ns` after the start; the chart's points only when asked
    // for (the metrics do without them).
    readings_snapshot snapshot(int64_t elapsed_ns, bool with_recent) const;

private:
    struct per_second {
        double sum = 0.0;
        uint64_t counts = 0;
    };

    struct channel_state {
        channel_figures figures;                   // its `recent` left empty: kept below
        int64_t last_elapsed_ns = 0;               // of the last count, or the start
        std::vector<std::optional<double>> recent; // the seconds before `second`
        int64_t second = 0;                        // the second `current` collects
        per_second current;
    };

    // `recent` once the seconds before `second` are over.
    static void close_seconds(std::vector<std::optional<double>> &recent, per_second &current,
                              int64_t &current_second, int64_t second);
    static bool delivering(const channel_state &channel, int64_t elapsed_ns);

    mutable std::mutex lock_;
    std::vector<channel_state> channels_;
    std::vector<board_identity> boards_;
    std::string provider_;
    int64_t start_unix_ms_;
};

} // namespace zelk_tool

#endif
