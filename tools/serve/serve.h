/* SPDX-License-Identifier: MIT */
// zelk serve: the counts of the automatic cycle over HTTP, for Prometheus and a browser.
#ifndef ZELK_TOOLS_SERVE_H
#define ZELK_TOOLS_SERVE_H

#include "commands/command.h"

namespace zelk_tool {

command add_serve_command(CLI::App &tool);

} // namespace zelk_tool

#endif
