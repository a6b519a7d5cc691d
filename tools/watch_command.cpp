// zelk watch: the automatic cycle over the chosen channels, until the duration is up or Ctrl-C.
#include "channel_settings.h"
#include "command.h"
#include "terminal.h"
#include "watch_output.h"
#include "zelk.h"

#include <chrono>
#include <memory>
#include <thread>

namespace zelk_tool {

namespace {

struct watch_arguments {
    std::vector<int32_t> boards; // empty: every board found
    std::vector<int32_t> channels{0, 1, 2, 3};
    channel_settings settings;
    uint32_t interval_ms = 2;
    std::optional<double> duration_s;
    bool csv = false;
};

std::vector<int32_t> every_board(int32_t board_count) {
    std::vector<int32_t> boards;
    for (int32_t board = 0; board < board_count; ++board) {
        boards.push_back(board);
    }
    return boards;
}

std::unique_ptr<watch_output> choose_output(const watch_arguments &arguments,
                                            const std::vector<channel_address> &watched) {
    if (arguments.csv) {
        return csv_output();
    }
    if (output_is_live_terminal()) {
        return table_output(watched);
    }
    return line_output();
}

// One automatic step on every watched channel of each board. Channels not watched were left
// unconfigured, so the board-wide step passes them by.
void step_boards(const std::vector<int32_t> &boards, const std::vector<int32_t> &channels,
                 int64_t time_ms, watch_output &output) {
    for (const int32_t board : boards) {
        int32_t counts[ZELK_CHANNELS_PER_BOARD] = {-1, -1, -1, -1};
        (void)zelk_auto_counts_board(board, counts);
        for (const int32_t channel : channels) {
            if (counts[channel] >= 0) {
                output.delivered(time_ms, {board, channel}, counts[channel]);
            }
        }
    }
}

int run_watch(watch_arguments arguments) {
    const int32_t board_count = discover_boards();
    if (board_count == 0) {
        report("no boards were found");
        return EXIT_FAILED;
    }
    if (arguments.boards.empty()) {
        arguments.boards = every_board(board_count);
    }
    std::vector<channel_address> watched;
    for (const int32_t board : arguments.boards) {
        if (const auto problem = board_problem(board, board_count)) {
            report(*problem);
            return EXIT_BAD_ARGUMENTS;
        }
        for (const int32_t channel : arguments.channels) {
            if (const auto refusal = configure_channel(board, channel, arguments.settings)) {
                report(*refusal);
                return EXIT_BAD_ARGUMENTS;
            }
            watched.push_back({board, channel});
        }
    }

    const std::unique_ptr<watch_output> output = choose_output(arguments, watched);
    catch_interrupt();
    using clock = std::chrono::steady_clock;
    const clock::time_point started = clock::now();
    const auto elapsed_ms = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - started)
            .count();
    };
    const auto duration_over = [&] {
        return arguments.duration_s &&
               static_cast<double>(elapsed_ms()) >= *arguments.duration_s * 1000.0;
    };
    while (!interrupted() && !duration_over()) {
        const int64_t now = elapsed_ms();
        step_boards(arguments.boards, arguments.channels, now, *output);
        output->round_done(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(arguments.interval_ms));
    }
    output->finish(elapsed_ms());
    return EXIT_OK;
}

} // namespace

command add_watch_command(CLI::App &tool) {
    auto arguments = std::make_shared<watch_arguments>();
    command watch;
    watch.app = tool.add_subcommand(
        "watch", "Run the automatic cycle on the chosen channels and show each count delivered");
    watch.app
        ->add_option("--boards", arguments->boards, "boards to watch, such as 0,1 (default: all)")
        ->delimiter(',');
    watch.app->add_option("--channels", arguments->channels, "channels to watch, such as 0,2")
        ->delimiter(',')
        ->check(CLI::Range(0, ZELK_CHANNELS_PER_BOARD - 1))
        ->capture_default_str();
    add_channel_options(*watch.app, arguments->settings);
    watch.app->add_option("--interval", arguments->interval_ms, "pause between steps, in ms")
        ->capture_default_str();
    watch.app
        ->add_option("--duration", arguments->duration_s,
                     "stop after this many seconds (default: at Ctrl-C)")
        ->check(CLI::NonNegativeNumber);
    watch.app->add_flag("--csv", arguments->csv, "write time_ms,board,channel,count rows");
    watch.run = [arguments] { return run_watch(*arguments); };
    return watch;
}

} // namespace zelk_tool
