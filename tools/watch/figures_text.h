/* SPDX-License-Identifier: MIT */
// A reading's figures as people read them: a rate with its SI prefix ("70.0 kHz"), a gate in
// milliseconds ("10.000 ms"). Data formats (CSV) write plain seconds and hertz instead.
#ifndef ZELK_TOOLS_FIGURES_TEXT_H
#define ZELK_TOOLS_FIGURES_TEXT_H

#include <cstdint>
#include <string>

namespace zelk_tool {

// One decimal and a prefix from none to G: "950.0 Hz", "70.0 kHz", "1.2 MHz".
std::string rate_text(double hertz);

// "10.000 ms": milliseconds to the microsecond, the resolution of the watch's measurement.
std::string gate_text(int64_t gate_ns);

} // namespace zelk_tool

#endif
