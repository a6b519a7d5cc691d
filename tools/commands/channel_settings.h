/* SPDX-License-Identifier: MIT */
// The settings with which a command configures a channel, their options, and what the tool says
// when the library refuses them; the boards a discovery finds.
#ifndef ZELK_TOOLS_CHANNEL_SETTINGS_H
#define ZELK_TOOLS_CHANNEL_SETTINGS_H

#include "commands/configuration_rules.h"
#include "watch/watch_loop.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk_tool {

void add_channel_options(CLI::App &command, channel_settings &settings);

// Configures the channel; on a refusal answers why, naming the value and the rule it breaks.
std::optional<std::string> configure_channel(int32_t board, int32_t channel,
                                             const channel_settings &settings);

// Discovers the boards afresh and answers how many there are. A ZELK_SIM_ variable set while
// another provider than the simulator answers is warned of, once: the simulated bus it describes
// is not the one the library sees.
int32_t discover_boards();

// What every command says when a discovery finds no board.
constexpr const char *NO_BOARDS_MESSAGE =
    "no boards were found: zelk doctor shows what zelk sees on the bus, and why";

// Why `board` is not a board of the last discovery, or nothing when it is one.
std::optional<std::string> board_problem(int32_t board, int32_t board_count);

// Configures the chosen channels of each chosen board, in that order, and lists them in
// `configured`. No board chosen: every board of the discovery, filled into `boards`. On a board
// that does not exist or a refused configuration, answers why and stops there.
std::optional<std::string> configure_chosen_channels(std::vector<int32_t> &boards,
                                                     const std::vector<int32_t> &channels,
                                                     const channel_settings &settings,
                                                     int32_t board_count,
                                                     std::vector<channel_address> &configured);

// "mode 1, parameter 10": the settings that choose a channel's gate.
std::string gate_settings_text(const channel_settings &settings);

} // namespace zelk_tool

#endif
