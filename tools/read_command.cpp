// zelk read: one measurement by hand. Configure, start, wait for the ready bit, read the count.
#include "channel_settings.h"
#include "command.h"
#include "zelk.h"

#include <chrono>
#include <memory>
#include <thread>

namespace zelk_tool {

namespace {

struct read_arguments {
    int32_t board = 0;
    int32_t channel = 0;
    channel_settings settings;
    uint32_t timeout_ms = 1000;
};

bool wait_until_ready(int32_t board, int32_t channel, uint32_t timeout_ms) {
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    while (zelk_isready(board, channel) != 1) {
        if (clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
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
    std::printf("%d\n", count);
    return EXIT_OK;
}

} // namespace

command add_read_command(CLI::App &tool) {
    auto arguments = std::make_shared<read_arguments>();
    command read;
    read.app = tool.add_subcommand(
        "read", "Configure and start one channel, wait until it is ready, and print its count");
    read.app->add_option("board", arguments->board, "board index")->required();
    read.app->add_option("channel", arguments->channel, "channel index, 0 to 3")
        ->required()
        ->check(CLI::Range(0, ZELK_CHANNELS_PER_BOARD - 1));
    add_channel_options(*read.app, arguments->settings);
    read.app->add_option("--timeout", arguments->timeout_ms, "how long to wait for ready, in ms")
        ->capture_default_str();
    read.run = [arguments] { return run_read(*arguments); };
    return read;
}

} // namespace zelk_tool
