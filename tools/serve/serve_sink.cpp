// SPDX-License-Identifier: MIT
#include "serve/serve_sink.h"

namespace zelk_tool {

bool serve_sink::delivered(const watch_reading &reading) {
    readings_.delivered(reading.elapsed_ns, reading.index, reading.count, reading.gate_ns);
    return true;
}

} // namespace zelk_tool
