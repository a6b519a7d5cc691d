// SPDX-License-Identifier: MIT
#include "serve/served_readings.h"

#include <algorithm>

namespace zelk_tool {

namespace {

constexpr int64_t NS_PER_MS = 1'000'000;
constexpr int64_t NS_PER_S = 1'000'000'000;

// A channel silent this long has stopped delivering. Every gate that can deliver is shorter than
// the library's 20 ms wait, so this is 50 gates or more: a scrape that lands in a pause of the
// machine's never sees a channel stopped.
constexpr int64_t SILENCE_NS = NS_PER_S;

} // namespace

served_readings::served_readings(const std::vector<channel_address> &channels,
                                 std::vector<board_identity> boards, std::string provider,
                                 int64_t start_unix_ms)
    : boards_(std::move(boards)), provider_(std::move(provider)), start_unix_ms_(start_unix_ms) {
    for (const channel_address &where : channels) {
        channel_state channel;
        channel.figures.where = where;
        channels_.push_back(channel);
    }
}

void served_readings::close_seconds(std::vector<std::optional<double>> &recent, per_second &current,
                                    int64_t &current_second, int64_t second) {
    if (second <= current_second) {
        return;
    }
    // Seconds without a count stay empty in the chart; beyond its width none need adding.
    const int64_t passed = std::min<int64_t>(second - current_second, RECENT_SECONDS);
    for (int64_t step = 0; step < passed; ++step) {
        if (step == 0 && current.counts > 0) {
            recent.emplace_back(current.sum / static_cast<double>(current.counts));
        } else {
            recent.emplace_back(std::nullopt);
        }
    }
    if (recent.size() > RECENT_SECONDS) {
        recent.erase(recent.begin(),
                     recent.begin() + static_cast<std::ptrdiff_t>(recent.size() - RECENT_SECONDS));
    }
    current_second = second;
    current = per_second{};
}

bool served_readings::delivering(const channel_state &channel, int64_t elapsed_ns) {
    return elapsed_ns - channel.last_elapsed_ns < SILENCE_NS;
}

void served_readings::delivered(int64_t elapsed_ns, size_t index, int32_t count, int64_t gate_ns) {
    const std::lock_guard<std::mutex> hold(lock_);
    channel_state &channel = channels_.at(index);
    close_seconds(channel.recent, channel.current, channel.second, elapsed_ns / NS_PER_S);
    channel.current.sum += count;
    ++channel.current.counts;
    channel_figures &figures = channel.figures;
    ++figures.readings;
    figures.counts_sum += static_cast<uint64_t>(count);
    figures.last_count = count;
    figures.last_unix_ms = start_unix_ms_ + elapsed_ns / NS_PER_MS;
    channel.last_elapsed_ns = elapsed_ns;
    if (gate_ns > 0) {
        figures.gate_seconds = static_cast<double>(gate_ns) / static_cast<double>(NS_PER_S);
    }
}

readings_snapshot served_readings::snapshot(int64_t elapsed_ns, bool with_recent) const {
    readings_snapshot snapshot;
    snapshot.provider = provider_;
    snapshot.boards = boards_;
    snapshot.channels.reserve(channels_.size());
    const std::lock_guard<std::mutex> hold(lock_);
    for (const channel_state &channel : channels_) {
        snapshot.channels.push_back(channel.figures);
        channel_figures &figures = snapshot.channels.back();
        figures.delivering = delivering(channel, elapsed_ns);
        if (with_recent) {
            figures.recent = channel.recent;
            per_second current = channel.current;
            int64_t second = channel.second;
            close_seconds(figures.recent, current, second, elapsed_ns / NS_PER_S);
        }
    }
    return snapshot;
}

} // namespace zelk_tool
