/* SPDX-License-Identifier: MIT */
// Wall-clock time for log rows: ISO 8601 in UTC with milliseconds, written without the C
// library's time functions, whose thread-safe forms differ between systems.
#ifndef ZELK_TOOLS_UTC_TIME_H
#define ZELK_TOOLS_UTC_TIME_H

#include <cstdint>
#include <string>

namespace zelk_tool {

// Milliseconds since 1970-01-01T00:00:00Z, now.
int64_t unix_time_ms();

// "2026-12-23T21:40:01.123Z" for `unix_ms`.
std::string utc_text(int64_t unix_ms);

} // namespace zelk_tool

#endif
