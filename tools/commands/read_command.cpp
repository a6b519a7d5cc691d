// SPDX-License-Identifier: MIT
// zelk read: one measurement by hand. Configure, start, wait for the ready bit, read the count.
// The wait times the gate too: from the start to the first look that finds the channel ready,
// as this PC's clock sees it, within the time between two looks.
#include "commands/channel_settings.h"
#include "commands/command.h"
#include "commands/number_options.h"
#include "platform/precise_sleep.h"
#include "platform/sdk_provider.h"
#include "platform/standard_output.h"
#include "platform/terminal.h"
#include "watch/figures_text.h"
#include "zelk.h"

#include <memory>

namespace zelk_tool {

namespace {

constexpr int64_t NS_PER_MS = 1'000'000;
constexpr double NS_PER_S = 1e9;
constexpr int64_t READY_POLL_NS = 100'000;
constexpr int64_t LONGEST_TIMEOUT_MS = 3'600'000;

struct read_arguments {
    int32_t board = 0;
    int32_t channel = 0;
    channel_settings settings;
    int64_t timeout_ms = 1000;
    bool verbose = false;
};

// The gate lies between the last look that found the channel counting and the first that found
// it ready, each taken from the start whichever way shortens the span the least.
struct gate_bounds {
    int64_t low_ns = 0;
    int64_t high_ns = 0;
};

// Starts the channel and waits until it is ready; false when the timeout ran out first.
bool start_and_wait(int32_t board, int32_t channel, int64_t timeout_ms, gate_bounds *gate) {
    const int64_t start_before = steady_now_ns();
    (void)zelk_start(board, channel, -1);
    const int64_t start_after = steady_now_ns();
    const int64_t deadline = start_after + timeout_ms * NS_PER_MS;
    while (true) {
        const int64_t look_before = steady_now_ns();
        const bool ready = zelk_isready(board, channel) == 1;
        const int64_t look_after = steady_now_ns();
        if (ready) {
            gate->high_ns = look_after - start_before;
            return true;
        }
        gate->low_ns = look_before - start_after;
        if (look_after >= deadline) {
            return false;
        }
        sleep_until_ns(std::min(deadline, look_after + READY_POLL_NS));
    }
}

// A bare number for scripts; a person at a terminal is told when the count is simulated.
std::string count_line(int32_t count) {
    const bool simulated =
        output_is_live_terminal() && find_sdk_provider().kind == provider_kind::simulator;
    return std::to_string(count) + (simulated ? " (simulated)\n" : "\n");
}

// "gate 10.004 ms +- 0.052 ms, rate 70.0 kHz (timed by this PC, not the board's figure)"
std::string gate_line(int32_t count, const gate_bounds &bounds) {
    const int64_t gate = bounds.low_ns + (bounds.high_ns - bounds.low_ns) / 2;
    const double rate =
        gate > 0 ? static_cast<double>(count) * NS_PER_S / static_cast<double>(gate) : 0.0;
    return "gate " + gate_text(gate) + " +- " + gate_text((bounds.high_ns - bounds.low_ns) / 2) +
           ", rate " + rate_text(rate) + " (timed by this PC, not the board's figure)\n";
}

int run_read(const read_arguments &arguments) {
    const int32_t board = arguments.board;
    const int32_t channel = arguments.channel;
    const int32_t board_count = discover_boards();
    if (board_count == 0) {
        report(NO_BOARDS_MESSAGE);
        return EXIT_FAILED;
    }
    if (const auto problem = board_problem(board, board_count)) {
        report(*problem);
        return EXIT_BAD_ARGUMENTS;
    }
    if (const auto refusal = configure_channel(board, channel, arguments.settings)) {
        report(*refusal);
        return EXIT_BAD_ARGUMENTS;
    }
    const std::string where =
        "board " + std::to_string(board) + " channel " + std::to_string(channel);
    gate_bounds gate;
    if (!start_and_wait(board, channel, arguments.timeout_ms, &gate)) {
        report(where + ": not ready " + std::to_string(arguments.timeout_ms) +
               " ms after its start: its gate (" + gate_settings_text(arguments.settings) +
               ") did not end within --timeout");
        return EXIT_TIMEOUT;
    }
    const int32_t count = zelk_get_count(board, channel);
    if (count < 0) {
        report(where + ": ready, but its count would not hold still for two readings in a row");
        return EXIT_FAILED;
    }
    (void)write_output(count_line(count) + (arguments.verbose ? gate_line(count, gate) : ""));
    return EXIT_OK;
}

} // namespace

command add_read_command(CLI::App &tool) {
    auto arguments = std::make_shared<read_arguments>();
    command read;
    read.app = tool.add_subcommand(
        "read", "Configure and start one channel, wait until it is ready, and print its count");
    add_whole_option(
        *read.app, "board", 0, ZELK_MAX_BOARDS - 1,
        [arguments](int64_t value) { arguments->board = static_cast<int32_t>(value); },
        "board index, 0 to 7")
        ->type_name("BOARD")
        ->required();
    add_whole_option(
        *read.app, "channel", 0, ZELK_CHANNELS_PER_BOARD - 1,
        [arguments](int64_t value) { arguments->channel = static_cast<int32_t>(value); },
        "channel index, 0 to 3")
        ->type_name("CHANNEL")
        ->required();
    add_channel_options(*read.app, arguments->settings);
    add_whole_option(
        *read.app, "--timeout", 0, LONGEST_TIMEOUT_MS,
        [arguments](int64_t value) { arguments->timeout_ms = value; },
        "how long to wait for ready, in ms (0 to 3600000)")
        ->type_name("MS")
        ->default_str("1000");
    read.app->add_flag("--verbose", arguments->verbose,
                       "a second line: the gate from start to ready as this PC timed it, and the "
                       "rate, count / gate");
    read.run = [arguments] { return run_read(*arguments); };
    return read;
}

} // namespace zelk_tool
