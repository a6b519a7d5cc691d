#include "channel_settings.h"

#include "channel/channel_rules.h"
#include "zelk.h"

namespace zelk_tool {

void add_channel_options(CLI::App &command, channel_settings &settings) {
    command.add_option("--mode", settings.mode, "channel mode, 1 to 4")->capture_default_str();
    command
        .add_option("--param", settings.mode_param,
                    "mode parameter: 1 to 16 (modes 1, 3, 4); 24 or 25 (mode 2)")
        ->capture_default_str();
    command
        .add_option("--value", settings.mode_value,
                    "mode value: 1.0 to 99.0 (modes 1, 3, 4); 1.1754944e-38 to 1.0 (mode 2)")
        ->capture_default_str();
    command.add_option("--extra1", settings.extra_value_1, "first extra value, not NaN")
        ->capture_default_str();
    command.add_option("--extra2", settings.extra_value_2, "second extra value, not NaN")
        ->capture_default_str();
}

std::optional<std::string> configure_channel(int32_t board, int32_t channel,
                                             const channel_settings &settings) {
    if (zelk_configure_channel(board, channel, settings.mode, settings.mode_param,
                               settings.mode_value, settings.extra_value_1,
                               settings.extra_value_2) == 1) {
        return std::nullopt;
    }
    const configuration_verdict verdict =
        check_configuration(settings.mode, settings.mode_param, settings.mode_value,
                            settings.extra_value_1, settings.extra_value_2);
    return std::string("configuration refused: ") + configuration_rule_text(verdict);
}

int32_t discover_boards() {
    return zelk_available_boards();
}

std::optional<std::string> board_problem(int32_t board, int32_t board_count) {
    if (board >= 0 && board < board_count) {
        return std::nullopt;
    }
    // With three boards, asking for board 3 gives "board 3 does not exist: 3 boards were found, 0
    // to 2". Zero and one are worded apart, since a range would read "0 to -1" or "0 to 0".
    const std::string found = board_count == 0 ? std::string("no boards were found")
                              : board_count == 1
                                  ? std::string("1 board was found, board 0")
                                  : std::to_string(board_count) + " boards were found, 0 to " +
                                        std::to_string(board_count - 1);
    return "board " + std::to_string(board) + " does not exist: " + found;
}

} // namespace zelk_tool
