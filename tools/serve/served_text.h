/* SPDX-License-Identifier: MIT */
// The served figures as text: the Prometheus text exposition (version 0.0.4) for /metrics, and
// the JSON of /api/readings, which the page reads.
#ifndef ZELK_TOOLS_SERVED_TEXT_H
#define ZELK_TOOLS_SERVED_TEXT_H

#include "serve/served_readings.h"

#include <string>

namespace zelk_tool {

// Every family with HELP and TYPE, in Prometheus' naming: counters end in _total, the gate is
// in seconds, the boards' identity is an _info gauge of 1.
std::string metrics_text(const readings_snapshot &snapshot);

// One object per channel: board, channel, count, gate_seconds, rate_hz (count / gate), utc,
// readings, counts_total, delivering and recent (the chart's points, one a second, oldest
// first). A figure not known yet is null.
std::string readings_json(const readings_snapshot &snapshot);

} // namespace zelk_tool

#endif
