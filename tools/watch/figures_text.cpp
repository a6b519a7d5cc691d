// SPDX-License-Identifier: MIT
#include "watch/figures_text.h"

#include <cmath>
#include <cstdio>

namespace zelk_tool {

std::string rate_text(double hertz) {
    constexpr const char *PREFIXES[] = {"", "k", "M", "G"};
    constexpr double STEP = 1000.0;
    size_t prefix = 0;
    double value = hertz;
    // 999.96 kHz would print as "1000.0 kHz": the prefix goes up where the rounded value does.
    while (prefix + 1 < sizeof PREFIXES / sizeof PREFIXES[0] && std::fabs(value) >= STEP - 0.05) {
        value /= STEP;
        ++prefix;
    }
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.1f %sHz", value, PREFIXES[prefix]);
    return text;
}

std::string gate_text(int64_t gate_ns) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(gate_ns) / 1e6);
    return text;
}

} // namespace zelk_tool
