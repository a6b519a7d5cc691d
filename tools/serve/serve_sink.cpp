// SPDX-License-Identifier: MIT
#include "serve/serve_sink.h"

namespace zelk_tool {

serve_sink::serve_sink(served_readings &readings, size_t channels)
    : readings_(readings), gates_(channels) {}

bool serve_sink::delivered(int64_t elapsed_ns, size_t index, int32_t count) {
    readings_.delivered(elapsed_ns, index, count, gates_.delivered(index, elapsed_ns));
    return true;
}

} // namespace zelk_tool
