// SPDX-License-Identifier: MIT
#include "commands/channel_settings.h"

#include "commands/number_options.h"
#include "zelk.h"

#include <cstdlib>
#include <limits>

namespace zelk_tool {

namespace {

std::string int32_problem(const std::string &text) {
    return whole_number_problem(text, std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::max());
}

void add_whole_setting(CLI::App &command, const std::string &name, int32_t &setting,
                       const std::string &description) {
    add_checked_option(
        command, name,
        [&setting](const std::string &text) {
            setting = static_cast<int32_t>(*whole_number(text));
        },
        int32_problem, description)
        ->default_str(std::to_string(setting));
}

void add_float_setting(CLI::App &command, const std::string &name, float &setting,
                       const std::string &description) {
    add_checked_option(
        command, name,
        [&setting](const std::string &text) {
            setting = static_cast<float>(std::strtod(text.c_str(), nullptr));
        },
        float_problem, description)
        ->default_str(CLI::detail::to_string(setting));
}

} // namespace

void add_channel_options(CLI::App &command, channel_settings &settings) {
    add_whole_setting(command, "--mode", settings.mode, "channel mode, 1 to 4");
    add_whole_setting(command, "--param", settings.mode_param,
                      "mode parameter: 1 to 16 (modes 1, 3, 4); 24 or 25 (mode 2)");
    add_float_setting(command, "--value", settings.mode_value,
                      "mode value: 1.0 to 99.0 (modes 1, 3, 4); 1.1754944e-38 to 1.0 (mode 2)");
    add_float_setting(command, "--extra1", settings.extra_value_1, "first extra value, not NaN");
    add_float_setting(command, "--extra2", settings.extra_value_2, "second extra value, not NaN");
}

std::optional<std::string> configure_channel(int32_t board, int32_t channel,
                                             const channel_settings &settings) {
    if (zelk_configure_channel(board, channel, settings.mode, settings.mode_param,
                               settings.mode_value, settings.extra_value_1,
                               settings.extra_value_2) == 1) {
        return std::nullopt;
    }
    const std::string problem = configuration_problem(settings);
    return "configuration refused: " +
           (problem.empty() ? std::string("the library gives no reason") : problem);
}

int32_t discover_boards() {
    return zelk_available_boards();
}

std::optional<std::string> board_problem(int32_t board, int32_t board_count) {
    if (board >= 0 && board < board_count) {
        return std::nullopt;
    }
    const std::string found = board_count == 0 ? std::string("no boards were found")
                              : board_count == 1
                                  ? std::string("1 board was found, board 0")
                                  : std::to_string(board_count) + " boards were found, 0 to " +
                                        std::to_string(board_count - 1);
    return "board " + std::to_string(board) + " does not exist: " + found;
}

} // namespace zelk_tool
