/* SPDX-License-Identifier: MIT */
// The watch loop's sink in zelk serve: every delivered count goes to the served readings, with
// the gate the loop measured. Its output never fails, so only a signal ends the watch.
#ifndef ZELK_TOOLS_SERVE_SINK_H
#define ZELK_TOOLS_SERVE_SINK_H

#include "serve/served_readings.h"
#include "watch/watch_loop.h"

namespace zelk_tool {

class serve_sink : public watch_sink {
public:
    explicit serve_sink(served_readings &readings) : readings_(readings) {}

    bool delivered(const watch_reading &reading) override;
    bool round_done(int64_t /*elapsed_ns*/) override { return true; }
    bool finish(int64_t /*elapsed_ns*/) override { return true; }

private:
    served_readings &readings_;
};

} // namespace zelk_tool

#endif
