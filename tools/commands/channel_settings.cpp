// SPDX-License-Identifier: MIT
#include "commands/channel_settings.h"

#include "commands/command.h"
#include "commands/number_options.h"
#include "platform/sdk_provider.h"
#include "zelk.h"

#include <cstdlib>
#include <limits>

namespace zelk_tool {

namespace {

// The variables the simulator reads, and what they would have done.
constexpr const char *SIMULATOR_VARIABLES[] = {"ZELK_SIM_BOARDS", "ZELK_SIM_CONFIG"};

void add_whole_setting(CLI::App &command, const std::string &name, int32_t &setting,
                       const std::string &type, const std::string &description) {
    add_whole_option(
        command, name, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
        [&setting](int64_t value) { setting = static_cast<int32_t>(value); }, description)
        ->type_name(type)
        ->default_str(std::to_string(setting));
}

void add_float_setting(CLI::App &command, const std::string &name, float &setting,
                       const std::string &description) {
    add_float_option(
        command, name, [&setting](float value) { setting = value; }, description)
        ->type_name("VALUE")
        ->default_str(CLI::detail::to_string(setting));
}

void warn_of_simulator_variables() {
    if (find_sdk_provider().kind == provider_kind::simulator) {
        return;
    }
    for (const char *variable : SIMULATOR_VARIABLES) {
        const char *value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            report(std::string("warning: ") + variable + " is set, but the simulator does not " +
                   "answer this zelk: run it under zelk-sim for the simulated boards (zelk-sim " +
                   "zelk boards)");
            return;
        }
    }
}

} // namespace

void add_channel_options(CLI::App &command, channel_settings &settings) {
    add_whole_setting(command, "--mode", settings.mode, "MODE", "channel mode, 1 to 4");
    add_whole_setting(command, "--param", settings.mode_param, "PARAM",
                      "mode parameter: 1 to 16 (modes 1, 3, 4); 24 or 25 (mode 2)");
    add_float_setting(command, "--value", settings.mode_value,
                      "mode value: 1.0 to 99.0 (modes 1, 3, 4); 1.1754944e-38 to 1.0 (mode 2)");
    add_float_setting(command, "--extra1", settings.extra_value_1,
                      "first extra value: any 32-bit float, inf and -inf included, but not nan");
    add_float_setting(command, "--extra2", settings.extra_value_2,
                      "second extra value: any 32-bit float, inf and -inf included, but not nan");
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
    static const bool warned = [] {
        warn_of_simulator_variables();
        return true;
    }();
    (void)warned;
    return zelk_available_boards();
}

std::optional<std::string> board_problem(int32_t board, int32_t board_count) {
    if (board >= 0 && board < board_count) {
        return std::nullopt;
    }
    if (board_count == 0) {
        return std::string(NO_BOARDS_MESSAGE);
    }
    const std::string found = board_count == 1
                                  ? std::string("1 board was found, board 0")
                                  : std::to_string(board_count) + " boards were found, 0 to " +
                                        std::to_string(board_count - 1);
    return "board " + std::to_string(board) + " does not exist: " + found;
}

std::optional<std::string> configure_chosen_channels(std::vector<int32_t> &boards,
                                                     const std::vector<int32_t> &channels,
                                                     const channel_settings &settings,
                                                     int32_t board_count,
                                                     std::vector<channel_address> &configured) {
    if (boards.empty()) {
        for (int32_t board = 0; board < board_count; ++board) {
            boards.push_back(board);
        }
    }
    for (const int32_t board : boards) {
        if (auto problem = board_problem(board, board_count)) {
            return problem;
        }
        for (const int32_t channel : channels) {
            if (auto refusal = configure_channel(board, channel, settings)) {
                return refusal;
            }
            configured.push_back({board, channel});
        }
    }
    return std::nullopt;
}

std::string gate_settings_text(const channel_settings &settings) {
    return "mode " + std::to_string(settings.mode) + ", parameter " +
           std::to_string(settings.mode_param);
}

} // namespace zelk_tool
