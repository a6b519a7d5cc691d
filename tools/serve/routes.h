/* SPDX-License-Identifier: MIT */
// What zelk serve answers, by method and path. Three paths and nothing else: no request reaches
// a file, whatever its path says.
#ifndef ZELK_TOOLS_ROUTES_H
#define ZELK_TOOLS_ROUTES_H

#include "serve/http_answer.h"
#include "serve/served_readings.h"

#include <functional>
#include <string>

namespace zelk_tool {

// The figures now; with the chart's points or without.
using snapshot_source = std::function<readings_snapshot(bool with_recent)>;

// GET or HEAD of / (the page), /metrics or /api/readings, a query string ignored; 404 for any
// other path, 405 for any other method. `target` is the request's target as sent.
http_answer answer_request(const std::string &method, const std::string &target,
                           const snapshot_source &snapshot);

} // namespace zelk_tool

#endif
