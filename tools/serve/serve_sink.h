/* SPDX-License-Identifier: MIT */
// The watch loop's sink in zelk serve: every delivered count goes to the served readings, with
// the channel's gate. Its output never fails, so only a signal ends the watch.
#ifndef ZELK_TOOLS_SERVE_SINK_H
#define ZELK_TOOLS_SERVE_SINK_H

#include "serve/delivery_gates.h"
#include "serve/served_readings.h"
#include "watch/watch_loop.h"

namespace zelk_tool {

class serve_sink : public watch_sink {
public:
    serve_sink(served_readings &readings, size_t channels);

    bool delivered(int64_t elapsed_ns, size_t index, int32_t count) override;
    bool round_done(int64_t /*elapsed_ns*/) override { return true; }
    bool finish(int64_t /*elapsed_ns*/) override { return true; }

private:
    served_readings &readings_;
    delivery_gates gates_;
};

} // namespace zelk_tool

#endif
