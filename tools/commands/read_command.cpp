// SPDX-License-Identifier: MIT
// zelk read: one measurement by hand. Configure, start, wait for the ready bit, read the count.
#include "commands/channel_settings.h"
#include "commands/command.h"
#include "commands/number_options.h"
#include "platform/precise_sleep.h"
#include "platform/sdk_provider.h"
#include "platform/standard_output.h"
#include "platform/terminal.h"
#include "zelk.h"

#include <memory>

namespace zelk_tool {

namespace {

constexpr int64_t NS_PER_MS = 1'000'000;
constexpr int64_t READY_POLL_NS = 100'000;
constexpr int64_t LONGEST_TIMEOUT_MS = 3'600'000;

struct read_arguments {
    int32_t board = 0;
    int32_t channel = 0;
    channel_settings settings;
    int64_t timeout_ms = 1000;
};

bool wait_until_ready(int32_t board, int32_t channel, int64_t timeout_ms) {
    const int64_t deadline = steady_now_ns() + timeout_ms * NS_PER_MS;
    while (zelk_isready(board, channel) != 1) {
        const int64_t now = steady_now_ns();
        if (now >= deadline) {
            return false;
        }
        sleep_until_ns(std::min(deadline, now + READY_POLL_NS));
    }
    return true;
}

// A bare number for scripts; a person at a terminal is told when the count is simulated.
std::string count_line(int32_t count) {
    const bool simulated =
        output_is_live_terminal() && find_sdk_provider().kind == provider_kind::simulator;
    return std::to_string(count) + (simulated ? " (simulated)\n" : "\n");
}

int run_read(const read_arguments &arguments) {
    const int32_t board = arguments.board;
    const int32_t channel = arguments.channel;
    if (const auto problem = board_problem(board, discover_boards())) {
        report(*problem);
        return EXIT_BAD_ARGUMENTS;
    }
    if (const auto refusal = configure_channel(board, channel, arguments.settings)) {
        report(*refusal);
        return EXIT_BAD_ARGUMENTS;
    }
    (void)zelk_start(board, channel, -1);
    const std::string where =
        "board " + std::to_string(board) + " channel " + std::to_string(channel);
    if (!wait_until_ready(board, channel, arguments.timeout_ms)) {
        report(where + ": not ready within " + std::to_string(arguments.timeout_ms) + " ms");
        return EXIT_TIMEOUT;
    }
    const int32_t count = zelk_get_count(board, channel);
    if (count < 0) {
        report(where + ": ready, but its count would not hold still for two readings in a row");
        return EXIT_FAILED;
    }
    (void)write_output(count_line(count));
    return EXIT_OK;
}

} // namespace

command add_read_command(CLI::App &tool) {
    auto arguments = std::make_shared<read_arguments>();
    command read;
    read.app = tool.add_subcommand(
        "read", "Configure and start one channel, wait until it is ready, and print its count");
    add_checked_option(
        *read.app, "board",
        [arguments](const std::string &text) {
            arguments->board = static_cast<int32_t>(*whole_number(text));
        },
        [](const std::string &text) { return whole_number_problem(text, 0, ZELK_MAX_BOARDS - 1); },
        "board index, 0 to 7")
        ->required();
    add_checked_option(
        *read.app, "channel",
        [arguments](const std::string &text) {
            arguments->channel = static_cast<int32_t>(*whole_number(text));
        },
        [](const std::string &text) {
            return whole_number_problem(text, 0, ZELK_CHANNELS_PER_BOARD - 1);
        },
        "channel index, 0 to 3")
        ->required();
    add_channel_options(*read.app, arguments->settings);
    add_checked_option(
        *read.app, "--timeout",
        [arguments](const std::string &text) { arguments->timeout_ms = *whole_number(text); },
        [](const std::string &text) { return whole_number_problem(text, 0, LONGEST_TIMEOUT_MS); },
        "how long to wait for ready, in ms (0 to 3600000)")
        ->default_str("1000");
    read.run = [arguments] { return run_read(*arguments); };
    return read;
}

} // namespace zelk_tool
