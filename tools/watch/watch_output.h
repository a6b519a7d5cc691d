/* SPDX-License-Identifier: MIT */
// How zelk watch shows the counts it is delivered: one line each, CSV rows, or a live table
// that a terminal redraws in place. Every one writes through standard_output.h.
#ifndef ZELK_TOOLS_WATCH_OUTPUT_H
#define ZELK_TOOLS_WATCH_OUTPUT_H

#include "platform/terminal.h"
#include "watch/watch_loop.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelk_tool {

// "t=12ms board=0 channel=1 count=200 gate=10.000ms rate=20.0kHz", one line per count.
std::unique_ptr<watch_sink> line_output(const std::vector<channel_address> &channels);

// What a CSV row says of the watch besides the count.
struct csv_context {
    int32_t mode = 0;
    int32_t mode_param = 0;
    int64_t start_unix_ms = 0; // the wall-clock time of the watch's start
};

// The columns of a CSV row, the names of the Python package's readings where they hold the same:
// utc (ISO 8601, milliseconds), time_seconds (since the watch began), board, channel, mode,
// param, count, gate_seconds (the gate as the watch measured it), rate_hz (count / gate).
constexpr const char *CSV_HEADER =
    "utc,time_seconds,board,channel,mode,param,count,gate_seconds,rate_hz";

// Rows under that header.
std::unique_ptr<watch_sink> csv_output(const std::vector<channel_address> &channels,
                                       const csv_context &context);

struct table_look {
    bool utf8 = true;
    std::string provider; // shown in the title: "simulated", "Linux PCI files", ...
    std::function<terminal_size()> size = output_terminal_size;
};

// A table redrawn in place ten times a second: each channel's last count and its rate, the
// measured gate, readings per second, the lowest and highest count and a sparkline of recent
// counts; it fits the terminal.
std::unique_ptr<watch_sink> live_table_output(const std::vector<channel_address> &channels,
                                              const table_look &look);

} // namespace zelk_tool

#endif
