// SPDX-License-Identifier: MIT
// zelk serve: the automatic cycle of zelk watch over the chosen channels, its counts served over
// HTTP, read-only, until SIGTERM or Ctrl-C. The watch loop runs on the main thread, which alone
// calls the library; the server answers on a thread of its own from the served readings.
#include "serve/serve.h"

#include "commands/channel_settings.h"
#include "commands/number_options.h"
#include "platform/precise_sleep.h"
#include "platform/sdk_provider.h"
#include "platform/terminal.h"
#include "serve/http_server.h"
#include "serve/listen_address.h"
#include "serve/routes.h"
#include "serve/serve_sink.h"
#include "serve/served_readings.h"
#include "watch/utc_time.h"
#include "watch/watch_clock.h"
#include "watch/watch_loop.h"
#include "zelk.h"

#include <csignal>
#include <memory>
#include <thread>

namespace zelk_tool {

namespace {

struct serve_arguments {
    std::vector<int32_t> boards; // empty: every board found
    std::vector<int32_t> channels{0, 1, 2, 3};
    channel_settings settings;
    std::string listen = DEFAULT_LISTEN_ADDRESS;
};

constexpr const char *SERVE_HELP =
    "Paths, answered to GET and HEAD (any other method: 405; any other path: 404):\n"
    "  /metrics       Prometheus text: zelk_counts_total and zelk_readings_total (counters:\n"
    "                 pulses counted and counts delivered since the start), zelk_last_reading,\n"
    "                 zelk_gate_seconds, zelk_up{board} (0 once a channel of the board has given\n"
    "                 no count for a second), zelk_board_info{board,bus,slot,io_base,provider};\n"
    "                 rate(zelk_counts_total[1m]) is the pulse rate\n"
    "  /              a live page: each channel's count, rate and readings, and a chart\n"
    "  /api/readings  JSON, one object per channel: board, channel, count, gate_seconds,\n"
    "                 rate_hz, utc, readings, counts_total, delivering, recent\n"
    "It listens on loopback (127.0.0.1:9850) unless --listen names another address, which it\n"
    "takes as given: a LAN address, 0.0.0.0 or [::] for every one. Request heads over 8 KiB are\n"
    "refused; a connection that sends no complete request for 10 s is closed, and of more than\n"
    "256 at once the oldest are. SIGTERM or Ctrl-C ends it with exit code 0.\n";

// SIGTERM, as a service manager sends it, ends the serve as Ctrl-C does: with the same handler.
void end_on_terminate() {
    catch_interrupt();
    const auto on_interrupt = std::signal(SIGINT, SIG_IGN);
    (void)std::signal(SIGINT, on_interrupt);
    (void)std::signal(SIGTERM, on_interrupt);
}

std::vector<board_identity> identities_of(const std::vector<int32_t> &boards) {
    std::vector<board_identity> identities;
    for (const int32_t board : boards) {
        board_identity identity;
        identity.board = board;
        if (zelk_board_location(board, &identity.bus, &identity.slot, &identity.io_base) == 1) {
            identities.push_back(identity);
        }
    }
    return identities;
}

std::string served_text(size_t channels, size_t boards) {
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels") + " of " +
           std::to_string(boards) + (boards == 1 ? " board" : " boards");
}

int run_serve(serve_arguments arguments) {
    end_on_terminate();
    const int32_t board_count = discover_boards();
    if (board_count == 0) {
        report(NO_BOARDS_MESSAGE);
        return EXIT_FAILED;
    }
    std::vector<channel_address> served;
    if (const auto refusal = configure_chosen_channels(arguments.boards, arguments.channels,
                                                       arguments.settings, board_count, served)) {
        report(*refusal);
        return EXIT_BAD_ARGUMENTS;
    }
    served_readings readings(served, identities_of(arguments.boards),
                             provider_label(find_sdk_provider().kind), unix_time_ms());
    const int64_t start_ns = steady_now_ns();
    const snapshot_source snapshot = [&readings, start_ns](bool with_recent) {
        return readings.snapshot(steady_now_ns() - start_ns, with_recent);
    };
    std::string problem;
    const std::unique_ptr<http_server> server = listen_http(
        *parse_listen_address(arguments.listen), server_limits{},
        [&snapshot](const std::string &method, const std::string &target) {
            return answer_request(method, target, snapshot);
        },
        problem);
    if (!server) {
        report(problem);
        return EXIT_BAD_ARGUMENTS;
    }
    std::thread serving([&server] { server->run(); });
    report("serving " + served_text(served.size(), arguments.boards.size()) + " at " +
           server->url() + " (/metrics for Prometheus, / for a browser)");
    system_watch_clock clock;
    serve_sink sink(readings);
    (void)run_watch_loop(served, watch_plan{}, clock, sink,
                         [](const std::string &warning) { report("warning: " + warning); });
    server->stop();
    serving.join();
    return EXIT_OK;
}

void add_serve_options(CLI::App &serve, const std::shared_ptr<serve_arguments> &arguments) {
    add_checked_option(
        serve, "--boards",
        [arguments](const std::string &text) { arguments->boards = index_list(text); },
        [](const std::string &text) { return index_list_problem(text, ZELK_MAX_BOARDS - 1); },
        "boards to serve, such as 0,1 (default: all)");
    add_checked_option(
        serve, "--channels",
        [arguments](const std::string &text) { arguments->channels = index_list(text); },
        [](const std::string &text) {
            return index_list_problem(text, ZELK_CHANNELS_PER_BOARD - 1);
        },
        "channels to serve, such as 0,2")
        ->default_str("0,1,2,3");
    add_channel_options(serve, arguments->settings);
    add_checked_option(
        serve, "--listen", [arguments](const std::string &text) { arguments->listen = text; },
        listen_address_problem,
        "HOST:PORT to listen on: 127.0.0.1 this machine only, a LAN address, 0.0.0.0 or [::] "
        "every address; port 0 a free one")
        ->default_str(DEFAULT_LISTEN_ADDRESS);
}

} // namespace

command add_serve_command(CLI::App &tool) {
    auto arguments = std::make_shared<serve_arguments>();
    command serve;
    serve.app = tool.add_subcommand(
        "serve", "Run the automatic cycle and serve the counts over HTTP: /metrics for "
                 "Prometheus, / for a browser");
    serve.app->footer([] { return std::string(SERVE_HELP); });
    add_serve_options(*serve.app, arguments);
    serve.run = [arguments] { return run_serve(*arguments); };
    return serve;
}

} // namespace zelk_tool
