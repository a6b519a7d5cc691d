// SPDX-License-Identifier: MIT
// What one Prometheus scrape of zelk serve costs, over 8 boards (32 channels) that have each
// delivered counts: the answer made in the process (the snapshot under the readings' lock and the
// exposition text), and a whole scrape over loopback, through the server's own thread, on a kept
// connection as Prometheus keeps it.
#include "serve/http_server.h"
#include "serve/routes.h"
#include "serve/served_readings.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

using namespace zelk_tool;

constexpr int64_t NS_PER_MS = 1'000'000;
constexpr int32_t BOARDS = 8;
constexpr int64_t GATE_NS = 10 * NS_PER_MS;

served_readings &eight_boards() {
    static served_readings readings = [] {
        std::vector<channel_address> channels;
        std::vector<board_identity> boards;
        for (int32_t board = 0; board < BOARDS; ++board) {
            boards.push_back({board, 1, BOARDS - 1 - board, 0xE000 + 0x100 * board});
            for (int32_t channel = 0; channel < 4; ++channel) {
                channels.push_back({board, channel});
            }
        }
        return served_readings(channels, boards, "simulated", 1'790'000'000'000);
    }();
    static const bool filled = [] {
        // A minute of deliveries, a count every 10 ms on each channel.
        for (int64_t gate = 1; gate <= 6000; ++gate) {
            for (size_t index = 0; index < 32; ++index) {
                readings.delivered(gate * GATE_NS, index, 100 * static_cast<int32_t>(index + 1),
                                   GATE_NS);
            }
        }
        return true;
    }();
    (void)filled;
    return readings;
}

snapshot_source source_of(served_readings &readings) {
    return [&readings](bool with_recent) {
        return readings.snapshot(60'000 * NS_PER_MS, with_recent);
    };
}

void metrics_answer(benchmark::State &state) {
    const snapshot_source snapshot = source_of(eight_boards());
    size_t bytes = 0;
    for (auto _ : state) {
        const http_answer answer = answer_request("GET", "/metrics", snapshot);
        bytes = answer.body.size();
        benchmark::DoNotOptimize(answer.body.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(metrics_answer)->Unit(benchmark::kMicrosecond);

// A blocking client on one kept connection: the request, then the answer read to its last byte.
class kept_connection {
public:
    explicit kept_connection(uint16_t port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1;
        (void)setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        connected_ =
            ::connect(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~kept_connection() { ::close(socket_); }
    kept_connection(const kept_connection &) = delete;
    kept_connection &operator=(const kept_connection &) = delete;

    bool connected() const { return connected_; }

    // The body's size, or 0 when the exchange failed.
    size_t scrape() {
        static const std::string request = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                           "Accept: text/plain\r\n\r\n";
        if (::send(socket_, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
            return 0;
        }
        received_.clear();
        size_t head_end = std::string::npos;
        size_t length = 0;
        char buffer[16384];
        while (head_end == std::string::npos || received_.size() < head_end + 4 + length) {
            const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return 0;
            }
            received_.append(buffer, static_cast<size_t>(got));
            if (head_end == std::string::npos &&
                (head_end = received_.find("\r\n\r\n")) != std::string::npos) {
                const size_t field = received_.find("Content-Length: ");
                if (field == std::string::npos || field > head_end) {
                    return 0;
                }
                length = std::stoul(received_.substr(field + 16));
            }
        }
        return length;
    }

private:
    int socket_;
    bool connected_ = false;
    std::string received_;
};

void scrape_over_loopback(benchmark::State &state) {
    const snapshot_source snapshot = source_of(eight_boards());
    std::string problem;
    const std::unique_ptr<http_server> server = listen_http(
        {"127.0.0.1", 0}, server_limits{},
        [&snapshot](const std::string &method, const std::string &target) {
            return answer_request(method, target, snapshot);
        },
        problem);
    if (!server) {
        state.SkipWithError(problem.c_str());
        return;
    }
    std::thread serving([&server] { server->run(); });
    const std::string url = server->url();
    const auto port = static_cast<uint16_t>(std::stoul(url.substr(url.rfind(':') + 1)));
    {
        kept_connection connection(port);
        if (!connection.connected()) {
            state.SkipWithError("no connection to the server");
        } else {
            for (auto _ : state) {
                if (connection.scrape() == 0) {
                    state.SkipWithError("the scrape failed");
                    break;
                }
            }
        }
    }
    server->stop();
    serving.join();
}
BENCHMARK(scrape_over_loopback)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
