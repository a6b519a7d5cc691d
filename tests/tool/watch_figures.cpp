// SPDX-License-Identifier: MIT
// watch_figures [BOARDS] [SECONDS]: the watch loop of zelk watch on the real clock over the
// simulated boards, every channel at a 10 ms gate, and the figures it reaches: readings per
// second per channel, port accesses per delivered count, and the CPU time of the process (the
// simulator included). A measurement to run by hand, not a test: its figures depend on the
// machine.
#include "watch/watch_clock.h"
#include "watch/watch_loop.h"
#include "zelk.h"

#include "simulator/sim_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/resource.h>

namespace {

using namespace zelk_tool;

// How far the measured gates and rates stray from the simulated boards' own: 10 ms gates, and
// board k's channel c counting 10000 * (4k + c + 1) pulses a second.
class counting_sink : public watch_sink {
public:
    explicit counting_sink(std::vector<channel_address> channels)
        : channels_(std::move(channels)) {}

    bool delivered(const watch_reading &reading) override {
        const channel_address &where = channels_[reading.index];
        const double true_rate = 10000.0 * (4 * where.board + where.channel + 1);
        const double gate_error = std::fabs(static_cast<double>(reading.gate_ns) / 1e7 - 1.0);
        const double rate_error = std::fabs(reading.rate_hz() / true_rate - 1.0);
        worst_gate = std::max(worst_gate, gate_error);
        worst_rate = std::max(worst_rate, rate_error);
        worst_first_rate = reading_seen_[reading.index] ? worst_first_rate
                                                        : std::max(worst_first_rate, rate_error);
        reading_seen_[reading.index] = true;
        return true;
    }
    bool round_done(int64_t /*elapsed_ns*/) override { return true; }
    bool finish(int64_t /*elapsed_ns*/) override { return true; }

    double worst_gate = 0.0;
    double worst_rate = 0.0;
    double worst_first_rate = 0.0; // of each channel's first reading, taken in its first gate

private:
    std::vector<channel_address> channels_;
    std::map<size_t, bool> reading_seen_;
};

double cpu_seconds() {
    rusage usage{};
    (void)getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char **argv) {
    const int32_t boards = argc > 1 ? std::atoi(argv[1]) : 8;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    const std::string bus = "boards " + std::to_string(boards);
    if (zelk_sim_load_config(bus.c_str(), nullptr, 0) != 1 || zelk_available_boards() != boards) {
        std::fprintf(stderr, "watch_figures: %d simulated boards, 1 to 8\n", boards);
        return 2;
    }
    std::vector<channel_address> channels;
    for (int32_t board = 0; board < boards; ++board) {
        for (int32_t channel = 0; channel < ZELK_CHANNELS_PER_BOARD; ++channel) {
            (void)zelk_configure_channel(board, channel, 1, 10, 1.0F, 0.0F, 0.0F);
            channels.push_back({board, channel});
        }
    }
    zelk_sim_clear_counters();
    watch_plan plan;
    plan.duration_ns = static_cast<int64_t>(seconds * 1e9);
    system_watch_clock clock;
    counting_sink sink(channels);
    const double cpu_before = cpu_seconds();
    const watch_result result =
        run_watch_loop(channels, plan, clock, sink, [](const std::string &warning) {
            std::fprintf(stderr, "warning: %s\n", warning.c_str());
        });
    const double cpu = cpu_seconds() - cpu_before;
    const uint64_t accesses =
        zelk_sim_counter(ZELK_SIM_PORT_READS) + zelk_sim_counter(ZELK_SIM_PORT_WRITES);
    const auto [fewest, most] = std::minmax_element(result.readings.begin(), result.readings.end());
    const double elapsed = static_cast<double>(result.elapsed_ns) / 1e9;
    std::printf("%d boards, %zu channels, 10 ms gates, %.2f s on the real clock\n", boards,
                channels.size(), elapsed);
    std::printf("readings per channel: %llu to %llu (%.1f to %.1f a second)\n",
                static_cast<unsigned long long>(*fewest), static_cast<unsigned long long>(*most),
                static_cast<double>(*fewest) / elapsed, static_cast<double>(*most) / elapsed);
    std::printf("port accesses: %llu for %llu readings, %.2f per reading\n",
                static_cast<unsigned long long>(accesses),
                static_cast<unsigned long long>(result.total_readings),
                static_cast<double>(accesses) / static_cast<double>(result.total_readings));
    std::printf("CPU: %.3f s in %.2f s, %.2f %%\n", cpu, elapsed, 100.0 * cpu / elapsed);
    std::printf("measured gates within %.2f %% of 10 ms, rates within %.2f %% of the boards' "
                "(each channel's first reading: %.2f %%)\n",
                100.0 * sink.worst_gate, 100.0 * sink.worst_rate, 100.0 * sink.worst_first_rate);
    return 0;
}
