// The settings with which a command configures a channel, their options, and what the tool says
// when the library refuses them.
#ifndef ZELK_TOOLS_CHANNEL_SETTINGS_H
#define ZELK_TOOLS_CHANNEL_SETTINGS_H

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zelk_tool {

// Mode 1 with parameter 10: on the simulated boards a 10 ms gate, well inside the automatic
// cycle's 20 ms wait.
struct channel_settings {
    int32_t mode = 1;
    int32_t mode_param = 10;
    float mode_value = 1.0F;
    float extra_value_1 = 0.0F;
    float extra_value_2 = 0.0F;
};

void add_channel_options(CLI::App &command, channel_settings &settings);

// Configures the channel; on a refusal answers why, naming the rule the settings break.
std::optional<std::string> configure_channel(int32_t board, int32_t channel,
                                             const channel_settings &settings);

// Discovers the boards afresh and answers how many there are.
int32_t discover_boards();

// Why `board` is not a board of the last discovery, or nothing when it is one.
std::optional<std::string> board_problem(int32_t board, int32_t board_count);

} // namespace zelk_tool

#endif
