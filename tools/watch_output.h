// How zelk watch shows the counts it is delivered: one line each, CSV rows, or a live table
// that a terminal redraws in place.
#ifndef ZELK_TOOLS_WATCH_OUTPUT_H
#define ZELK_TOOLS_WATCH_OUTPUT_H

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace zelk_tool {

struct channel_address {
    int32_t board = 0;
    int32_t channel = 0;
};

class watch_output {
public:
    watch_output() = default;
    watch_output(const watch_output &) = delete;
    watch_output &operator=(const watch_output &) = delete;
    virtual ~watch_output() = default;

    virtual void delivered(int64_t time_ms, channel_address where, int32_t count) = 0;
    // Called after each round of steps; a live table redraws itself here now and then.
    virtual void round_done(int64_t time_ms) { (void)time_ms; }
    virtual void finish(int64_t time_ms) { (void)time_ms; }
};

std::unique_ptr<watch_output> line_output();
std::unique_ptr<watch_output> csv_output();
std::unique_ptr<watch_output> table_output(const std::vector<channel_address> &channels);

} // namespace zelk_tool

#endif
