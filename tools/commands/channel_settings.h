/* SPDX-License-Identifier: MIT */
// The settings with which a command configures a channel, their options, and what the tool says
// when the library refuses them; the boards a discovery finds.
#ifndef ZELK_TOOLS_CHANNEL_SETTINGS_H
#define ZELK_TOOLS_CHANNEL_SETTINGS_H

#include "commands/configuration_rules.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zelk_tool {

void add_channel_options(CLI::App &command, channel_settings &settings);

// Configures the channel; on a refusal answers why, naming the value and the rule it breaks.
std::optional<std::string> configure_channel(int32_t board, int32_t channel,
                                             const channel_settings &settings);

// Discovers the boards afresh and answers how many there are.
int32_t discover_boards();

// Why `board` is not a board of the last discovery, or nothing when it is one.
std::optional<std::string> board_problem(int32_t board, int32_t board_count);

} // namespace zelk_tool

#endif
