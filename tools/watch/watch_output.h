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

// "t=12ms board=0 channel=1 count=200", one line per count.
std::unique_ptr<watch_sink> line_output(const std::vector<channel_address> &channels);

// What a CSV row says of the watch besides the count.
struct csv_context {
    int32_t mode = 0;
    int32_t mode_param = 0;
    int64_t start_unix_ms = 0; // the wall-clock time of the watch's start
};

// "utc,time_ms,board,channel,mode,param,count" rows under that header.
std::unique_ptr<watch_sink> csv_output(const std::vector<channel_address> &channels,
                                       const csv_context &context);

struct table_look {
    bool utf8 = true;
    std::string provider; // shown in the title: "simulated", "Linux PCI files", ...
    std::function<terminal_size()> size = output_terminal_size;
};

// A table redrawn in place ten times a second: each channel's last count, readings per second,
// the lowest and highest count and a sparkline of recent counts; it fits the terminal.
std::unique_ptr<watch_sink> live_table_output(const std::vector<channel_address> &channels,
                                              const table_look &look);

} // namespace zelk_tool

#endif
