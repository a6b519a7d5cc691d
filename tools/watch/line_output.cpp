// SPDX-License-Identifier: MIT
#include "platform/standard_output.h"
#include "watch/figures_text.h"
#include "watch/watch_output.h"

#include <algorithm>

namespace zelk_tool {

namespace {

constexpr int64_t NS_PER_MS = 1'000'000;

// A figure with its unit as one word of a key=value line: "10.000ms", "20.0kHz".
std::string one_word(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

class lines : public watch_sink {
public:
    explicit lines(std::vector<channel_address> channels) : channels_(std::move(channels)) {}

    bool delivered(const watch_reading &reading) override {
        const channel_address &where = channels_[reading.index];
        flushing_.wrote(reading.elapsed_ns);
        return write_output("t=" + std::to_string(reading.elapsed_ns / NS_PER_MS) +
                            "ms board=" + std::to_string(where.board) +
                            " channel=" + std::to_string(where.channel) +
                            " count=" + std::to_string(reading.count) +
                            " gate=" + one_word(gate_text(reading.gate_ns)) +
                            " rate=" + one_word(rate_text(reading.rate_hz())) + "\n");
    }
    bool round_done(int64_t elapsed_ns) override { return flushing_.round_done(elapsed_ns); }
    int64_t next_round_ns() const override { return flushing_.next_ns(); }
    bool finish(int64_t /*elapsed_ns*/) override { return flush_output(); }

private:
    std::vector<channel_address> channels_;
    batched_flush flushing_;
};

} // namespace

std::unique_ptr<watch_sink> line_output(const std::vector<channel_address> &channels) {
    return std::make_unique<lines>(channels);
}

} // namespace zelk_tool
