// SPDX-License-Identifier: MIT
#include "watch/sparkline.h"

#include <algorithm>
#include <cmath>

namespace zelk_tool {

namespace {

constexpr int LEVELS = 8;
constexpr const char *UNICODE_LEVELS[LEVELS] = {"\u2581", "\u2582", "\u2583", "\u2584",
                                                "\u2585", "\u2586", "\u2587", "\u2588"};
constexpr const char *ASCII_LEVELS = "_.-:=+*#";
constexpr int FLAT_LEVEL = LEVELS / 2 - 1;

int level_of(double value, double lowest, double highest) {
    if (highest <= lowest) {
        return FLAT_LEVEL;
    }
    const double share = (value - lowest) / (highest - lowest);
    return std::clamp(static_cast<int>(std::lround(share * (LEVELS - 1))), 0, LEVELS - 1);
}

} // namespace

std::string sparkline(const std::vector<std::optional<double>> &cells, bool utf8) {
    double lowest = 0.0;
    double highest = 0.0;
    bool any = false;
    for (const std::optional<double> &cell : cells) {
        if (cell) {
            lowest = any ? std::min(lowest, *cell) : *cell;
            highest = any ? std::max(highest, *cell) : *cell;
            any = true;
        }
    }
    std::string line;
    for (const std::optional<double> &cell : cells) {
        if (!cell) {
            line += ' ';
            continue;
        }
        const int level = level_of(*cell, lowest, highest);
        if (utf8) {
            line += UNICODE_LEVELS[level];
        } else {
            line += ASCII_LEVELS[level];
        }
    }
    return line;
}

} // namespace zelk_tool
