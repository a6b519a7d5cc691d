// SPDX-License-Identifier: MIT
// zelk serve's sink under the watch loop, over the simulated boards on the simulator's virtual
// clock: the library, the boards and the loop share one clock that moves only when the loop
// sleeps, so the counts, the readings and the gates here are exact, and a board lost in the
// middle of a watch shows in the figures at the moment it should.
#include "serve/serve_sink.h"
#include "serve/served_readings.h"
#include "serve/served_text.h"
#include "watch/watch_loop.h"
#include "zelk.h"

#include "testbed/bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using namespace zelk_tool;

constexpr int64_t NS_PER_MS = 1'000'000;
constexpr int64_t NS_PER_S = 1'000'000'000;

// The watch's clock as the bus's virtual clock; `at` runs once when the clock passes its time.
class virtual_clock : public watch_clock {
public:
    explicit virtual_clock(zelk_sim::bus &bus) : bus_(bus) {}

    int64_t now_ns() override { return now_ns_; }

    void sleep_until(int64_t deadline_ns) override {
        if (event_ && deadline_ns >= event_at_ns_) {
            deadline_ns = event_at_ns_;
        }
        if (deadline_ns > now_ns_) {
            const auto microseconds = static_cast<uint64_t>((deadline_ns - now_ns_ + 999) / 1000);
            bus_.advance_us(microseconds);
            now_ns_ += static_cast<int64_t>(microseconds) * 1000;
        }
        if (event_ && now_ns_ >= event_at_ns_) {
            const std::function<void()> event = std::move(event_);
            event_ = nullptr;
            event();
        }
    }

    bool interrupted() override { return false; }

    void at(int64_t elapsed_ns, std::function<void()> event) {
        event_at_ns_ = elapsed_ns;
        event_ = std::move(event);
    }

private:
    zelk_sim::bus &bus_;
    int64_t now_ns_ = 0;
    int64_t event_at_ns_ = 0;
    std::function<void()> event_;
};

constexpr int32_t BOARDS = 2;

// The simulated boards' counts in a 10 ms gate: channel c of board k counts 10000 (4k + c + 1)
// pulses a second.
int32_t count_of(const channel_address &where) {
    return 100 * (4 * where.board + where.channel + 1);
}

class served_watch : public ::testing::Test {
protected:
    void SetUp() override {
        bus.load("boards " + std::to_string(BOARDS));
        bus.use_virtual_clock(1000);
        ASSERT_EQ(zelk_available_boards(), BOARDS);
        for (int32_t board = 0; board < BOARDS; ++board) {
            for (int32_t channel = 0; channel < ZELK_CHANNELS_PER_BOARD; ++channel) {
                ASSERT_EQ(zelk_configure_channel(board, channel, 1, 10, 1.0F, 0.0F, 0.0F), 1);
                channels.push_back({board, channel});
            }
        }
        readings.emplace(channels, std::vector<board_identity>{}, "simulated", 0);
    }

    // Watches for `seconds` of the virtual clock; answers the figures at the end.
    readings_snapshot watch(double seconds) {
        serve_sink sink(*readings);
        watch_plan plan;
        plan.duration_ns = static_cast<int64_t>(seconds * NS_PER_S);
        const watch_result result =
            run_watch_loop(channels, plan, clock, sink,
                           [this](const std::string &line) { warnings.push_back(line); });
        EXPECT_EQ(result.end, watch_end::duration);
        return readings->snapshot(clock.now_ns(), true);
    }

    zelk_sim::bus bus;
    const zelk_sim::attachment attached{bus};
    virtual_clock clock{bus};
    std::vector<channel_address> channels;
    std::optional<served_readings> readings;
    std::vector<std::string> warnings;
};

TEST_F(served_watch, every_count_is_served_with_its_gate) {
    const readings_snapshot snapshot = watch(2.0);
    ASSERT_EQ(snapshot.channels.size(), channels.size());
    for (const channel_figures &channel : snapshot.channels) {
        SCOPED_TRACE("board " + std::to_string(channel.where.board) + " channel " +
                     std::to_string(channel.where.channel));
        // A 10 ms gate gives 100 counts a second, less the first few steps that find the gate.
        EXPECT_GE(channel.readings, 195U);
        EXPECT_LE(channel.readings, 200U);
        EXPECT_EQ(channel.counts_sum,
                  channel.readings * static_cast<uint64_t>(count_of(channel.where)));
        EXPECT_EQ(channel.last_count, count_of(channel.where));
        ASSERT_TRUE(channel.gate_seconds);
        EXPECT_GE(*channel.gate_seconds, 0.010);
        EXPECT_LT(*channel.gate_seconds, 0.0101);
        EXPECT_TRUE(channel.delivering);
        // Two whole seconds, each the mean of its counts, which are all alike.
        ASSERT_EQ(channel.recent.size(), 2U);
        EXPECT_EQ(channel.recent[0], count_of(channel.where));
        EXPECT_EQ(channel.recent[1], count_of(channel.where));
    }
    EXPECT_TRUE(warnings.empty());
}

struct loss_case {
    std::string name;
    std::string fault;        // makes channel 2 of board 1, or all of board 1, stop delivering
    std::vector<size_t> lost; // indices of the served channels it stops
};

void PrintTo(const loss_case &entry, std::ostream *out) {
    *out << entry.fault;
}

class board_lost : public served_watch, public ::testing::WithParamInterface<loss_case> {};

TEST_P(board_lost, in_the_middle_of_a_watch_its_readings_stop_and_it_is_down) {
    readings_snapshot at_loss;
    clock.at(NS_PER_S, [&] {
        at_loss = readings->snapshot(clock.now_ns(), false);
        bus.apply(GetParam().fault);
    });
    const readings_snapshot snapshot = watch(3.0);
    for (size_t index = 0; index < channels.size(); ++index) {
        const channel_figures &channel = snapshot.channels[index];
        SCOPED_TRACE("channel " + std::to_string(index));
        const std::vector<size_t> &lost = GetParam().lost;
        if (std::find(lost.begin(), lost.end(), index) != lost.end()) {
            // At most the count of the gate under way when the fault came.
            EXPECT_LE(channel.readings, at_loss.channels[index].readings + 1);
            EXPECT_FALSE(channel.delivering);
        } else {
            EXPECT_GE(channel.readings, 295U);
            EXPECT_TRUE(channel.delivering);
        }
    }
    const std::string text = metrics_text(snapshot);
    EXPECT_NE(text.find("\nzelk_up{board=\"0\"} 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nzelk_up{board=\"1\"} 0\n"), std::string::npos) << text;
    EXPECT_NE(readings_json(snapshot).find("\"delivering\":false"), std::string::npos);
    EXPECT_FALSE(warnings.empty()) << "the loop warns of the silent channel, and watches on";
}

INSTANTIATE_TEST_SUITE_P(
    faults, board_lost,
    ::testing::Values(loss_case{"ready_bit_stuck_clear", "fault ready-stuck 1 2 clear", {6}},
                      // The status byte reads fail: never ready.
                      loss_case{"status_reads_fail", "fault port-read 1 * 3", {4, 5, 6, 7}}),
    [](const ::testing::TestParamInfo<loss_case> &parameter) { return parameter.param.name; });

TEST_F(served_watch, a_board_that_comes_back_delivers_and_is_up_again) {
    readings_snapshot at_return;
    clock.at(NS_PER_S, [&] {
        bus.apply("fault ready-stuck 1 * clear");
        clock.at(3 * NS_PER_S, [&] {
            bus.clear_faults();
            at_return = readings->snapshot(clock.now_ns(), false);
        });
    });
    const readings_snapshot snapshot = watch(5.0);
    for (size_t index = 0; index < channels.size(); ++index) {
        const channel_figures &channel = snapshot.channels[index];
        SCOPED_TRACE("board " + std::to_string(channel.where.board) + " channel " +
                     std::to_string(channel.where.channel));
        EXPECT_TRUE(channel.delivering);
        ASSERT_EQ(channel.recent.size(), 5U);
        EXPECT_EQ(channel.recent[4], count_of(channel.where));
        if (channel.where.board == 1) {
            // Nothing in the two seconds the board was lost, and counts again after.
            EXPECT_FALSE(channel.recent[1]);
            EXPECT_FALSE(channel.recent[2]);
            EXPECT_GT(channel.readings, at_return.channels[index].readings + 40);
        } else {
            EXPECT_GE(channel.readings, 495U);
        }
    }
    EXPECT_NE(metrics_text(snapshot).find("\nzelk_up{board=\"1\"} 1\n"), std::string::npos);
}

} // namespace
