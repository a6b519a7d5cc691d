// SPDX-License-Identifier: MIT
// zelk watch: the automatic cycle over the chosen channels, until the duration is up, each
// channel has given the readings asked for, or Ctrl-C.
#include "commands/channel_settings.h"
#include "commands/command.h"
#include "commands/number_options.h"
#include "platform/sdk_provider.h"
#include "platform/standard_output.h"
#include "platform/terminal.h"
#include "watch/utc_time.h"
#include "watch/watch_clock.h"
#include "watch/watch_loop.h"
#include "watch/watch_output.h"
#include "zelk.h"

#include <cmath>
#include <memory>

namespace zelk_tool {

namespace {

constexpr double NS_PER_MS = 1e6;
constexpr double NS_PER_S = 1e9;
constexpr double LONGEST_INTERVAL_MS = 3'600'000.0; // an hour
constexpr double LONGEST_DURATION_S = 31'536'000.0; // a year
constexpr int64_t MOST_READINGS = 1'000'000'000'000;

struct watch_arguments {
    std::vector<int32_t> boards; // empty: every board found
    std::vector<int32_t> channels{0, 1, 2, 3};
    channel_settings settings;
    double interval_ms = 0.0;
    std::optional<double> duration_s;
    std::optional<uint64_t> readings;
    bool csv = false;
};

std::unique_ptr<watch_sink> choose_output(const watch_arguments &arguments,
                                          const std::vector<channel_address> &watched) {
    if (arguments.csv) {
        return csv_output(watched,
                          {arguments.settings.mode, arguments.settings.mode_param, unix_time_ms()});
    }
    if (output_is_live_terminal()) {
        table_look look;
        look.utf8 = terminal_shows_utf8();
        look.provider = provider_label(find_sdk_provider().kind);
        return live_table_output(watched, look);
    }
    return line_output(watched);
}

watch_plan plan_of(const watch_arguments &arguments) {
    watch_plan plan;
    plan.interval_ns = std::llround(arguments.interval_ms * NS_PER_MS);
    if (arguments.duration_s) {
        plan.duration_ns = std::llround(*arguments.duration_s * NS_PER_S);
    }
    plan.readings = arguments.readings;
    return plan;
}

int run_watch(watch_arguments arguments) {
    const int32_t board_count = discover_boards();
    if (board_count == 0) {
        report(NO_BOARDS_MESSAGE);
        return EXIT_FAILED;
    }
    std::vector<channel_address> watched;
    if (const auto refusal = configure_chosen_channels(arguments.boards, arguments.channels,
                                                       arguments.settings, board_count, watched)) {
        report(*refusal);
        return EXIT_BAD_ARGUMENTS;
    }
    const std::unique_ptr<watch_sink> output = choose_output(arguments, watched);
    system_watch_clock clock;
    const watch_result result = run_watch_loop(watched, plan_of(arguments), clock, *output,
                                               [&output](const std::string &warning) {
                                                   output->make_room_for_message();
                                                   report("warning: " + warning);
                                               });
    if (result.end == watch_end::output_failed) {
        if (output_reader_gone()) {
            return EXIT_OK; // the reader had what it wanted: `zelk watch | head -1`
        }
        report("writing to standard output failed (" + output_problem() +
               "): the watch stopped, and counts were lost");
        return EXIT_OUTPUT_LOST;
    }
    if (result.total_readings == 0) {
        char elapsed[32];
        (void)std::snprintf(elapsed, sizeof elapsed, "%.1f",
                            static_cast<double>(result.elapsed_ns) / NS_PER_S);
        report(std::string("no channel delivered a count in ") + elapsed + " s");
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

void add_watch_options(CLI::App &watch, const std::shared_ptr<watch_arguments> &arguments) {
    add_checked_option(
        watch, "--boards",
        [arguments](const std::string &text) { arguments->boards = index_list(text); },
        [](const std::string &text) { return index_list_problem(text, ZELK_MAX_BOARDS - 1); },
        "boards to watch, such as 0,1 (default: all)")
        ->type_name("LIST");
    add_checked_option(
        watch, "--channels",
        [arguments](const std::string &text) { arguments->channels = index_list(text); },
        [](const std::string &text) {
            return index_list_problem(text, ZELK_CHANNELS_PER_BOARD - 1);
        },
        "channels to watch, such as 0,2")
        ->type_name("LIST")
        ->default_str("0,1,2,3");
    add_channel_options(watch, arguments->settings);
    add_real_option(
        watch, "--interval", 0.0, LONGEST_INTERVAL_MS,
        [arguments](double value) { arguments->interval_ms = value; },
        "least time between two counts of a channel, in ms (default 0: each gate's count)")
        ->type_name("MS");
    add_real_option(
        watch, "--duration", 0.0, LONGEST_DURATION_S,
        [arguments](double value) { arguments->duration_s = value; },
        "stop after this many seconds (default: at Ctrl-C)")
        ->type_name("SECONDS");
    add_whole_option(
        watch, "--count", 1, MOST_READINGS,
        [arguments](int64_t value) { arguments->readings = static_cast<uint64_t>(value); },
        "stop after this many counts of each channel")
        ->type_name("N");
    watch.add_flag("--csv", arguments->csv,
                   std::string("write CSV rows: ") + CSV_HEADER +
                       " (gate_seconds: the gate as this PC measured it; rate_hz: count / gate)");
}

} // namespace

command add_watch_command(CLI::App &tool) {
    auto arguments = std::make_shared<watch_arguments>();
    command watch;
    watch.app = tool.add_subcommand(
        "watch", "Run the automatic cycle on the chosen channels and show each count delivered");
    add_watch_options(*watch.app, arguments);
    watch.run = [arguments] { return run_watch(*arguments); };
    return watch;
}

} // namespace zelk_tool
