/* SPDX-License-Identifier: MIT */
// A row of block characters that shows how a count moved: one cell per period of the watch,
// its height the mean count of that period between the lowest and the highest shown.
#ifndef ZELK_TOOLS_SPARKLINE_H
#define ZELK_TOOLS_SPARKLINE_H

#include <optional>
#include <string>
#include <vector>

namespace zelk_tool {

// One character a cell, each one terminal column wide: the eight Unicode blocks U+2581 to
// U+2588 when `utf8`, else eight ASCII characters of rising weight. A cell without a value is a
// space; when every value is the same, each sits at half height.
std::string sparkline(const std::vector<std::optional<double>> &cells, bool utf8);

} // namespace zelk_tool

#endif
