// SPDX-License-Identifier: MIT
#include "platform/standard_output.h"
#include "watch/watch_output.h"

namespace zelk_tool {

namespace {

constexpr int64_t NS_PER_MS = 1'000'000;

class lines : public watch_sink {
public:
    explicit lines(std::vector<channel_address> channels) : channels_(std::move(channels)) {}

    bool delivered(int64_t elapsed_ns, size_t index, int32_t count) override {
        const channel_address &where = channels_[index];
        flushing_.wrote(elapsed_ns);
        return write_output("t=" + std::to_string(elapsed_ns / NS_PER_MS) +
                            "ms board=" + std::to_string(where.board) +
                            " channel=" + std::to_string(where.channel) +
                            " count=" + std::to_string(count) + "\n");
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
