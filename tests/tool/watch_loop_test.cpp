// SPDX-License-Identifier: MIT
// The watch loop over the simulated boards on the simulator's virtual clock: the library, the
// boards and the loop see one clock that moves only when the loop sleeps, so every figure here
// is exact and no test waits.
#include "watch/gate_timing.h"
#include "watch/watch_loop.h"
#include "zelk.h"

#include "testbed/bus.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace zelk_tool;

constexpr int64_t NS_PER_MS = 1'000'000;
constexpr int64_t NS_PER_S = 1'000'000'000;

// The watch's clock as the bus's virtual clock: sleeping advances the bus.
class virtual_clock : public watch_clock {
public:
    explicit virtual_clock(zelk_sim::bus &bus,
                           std::optional<int64_t> interrupt_at_ns = std::nullopt)
        : bus_(bus), interrupt_at_ns_(interrupt_at_ns) {}

    int64_t now_ns() override { return now_ns_; }

    void sleep_until(int64_t deadline_ns) override {
        if (interrupt_at_ns_) {
            deadline_ns = std::min(deadline_ns, *interrupt_at_ns_);
        }
        if (deadline_ns <= now_ns_) {
            return;
        }
        const auto microseconds = static_cast<uint64_t>((deadline_ns - now_ns_ + 999) / 1000);
        ASSERT_TRUE(bus_.clock_is_virtual());
        bus_.advance_us(microseconds);
        now_ns_ += static_cast<int64_t>(microseconds) * 1000;
    }

    bool interrupted() override { return interrupt_at_ns_ && now_ns_ >= *interrupt_at_ns_; }

private:
    zelk_sim::bus &bus_;
    int64_t now_ns_ = 0;
    std::optional<int64_t> interrupt_at_ns_;
};

// Keeps what it is given; fails the output at delivery number `fail_at` when set, and calls
// `on_delivery` after each, so a test can change the bus in the middle of a watch.
class recording_sink : public watch_sink {
public:
    bool delivered(const watch_reading &reading) override {
        deliveries.push_back(reading);
        if (on_delivery) {
            on_delivery(deliveries.size());
        }
        return !(fail_at && deliveries.size() >= *fail_at);
    }
    bool round_done(int64_t /*elapsed_ns*/) override { return true; }
    bool finish(int64_t /*elapsed_ns*/) override {
        finished = true;
        return true;
    }

    std::vector<watch_reading> deliveries;
    std::optional<size_t> fail_at;
    std::function<void(size_t)> on_delivery;
    bool finished = false;
};

class watch_loop : public ::testing::Test {
protected:
    void SetUp() override { use_bus(2); }

    // The default bus with `boards` boards on the virtual clock, found afresh by the library.
    void use_bus(int32_t boards) {
        bus.load("boards " + std::to_string(boards));
        bus.use_virtual_clock(1000);
        ASSERT_EQ(zelk_available_boards(), boards);
    }

    std::vector<channel_address> configure(const std::vector<channel_address> &channels,
                                           int32_t mode, int32_t mode_param) {
        for (const channel_address &where : channels) {
            EXPECT_EQ(zelk_configure_channel(where.board, where.channel, mode, mode_param, 1.0F,
                                             0.0F, 0.0F),
                      1);
        }
        bus.clear_counters();
        return channels;
    }

    watch_result watch(const std::vector<channel_address> &channels, const watch_plan &plan,
                       virtual_clock &clock) {
        return run_watch_loop(channels, plan, clock, sink,
                              [this](const std::string &warning) { warnings.push_back(warning); });
    }

    double accesses_per_reading(const watch_result &result) const {
        return static_cast<double>(bus.port_reads() + bus.port_writes()) /
               static_cast<double>(result.total_readings);
    }

    zelk_sim::bus bus;
    const zelk_sim::attachment attached{bus};
    recording_sink sink;
    std::vector<std::string> warnings;
};

watch_plan for_seconds(double seconds) {
    watch_plan plan;
    plan.duration_ns = std::llround(seconds * NS_PER_S);
    return plan;
}

TEST_F(watch_loop, learns_each_gate_and_delivers_every_one_for_about_nine_accesses) {
    struct gate_case {
        int32_t mode;
        int32_t mode_param;
        int64_t gate_ns; // what the simulated board makes of it
    };
    for (const gate_case &gate : {gate_case{1, 10, 10 * NS_PER_MS}, gate_case{1, 5, 5 * NS_PER_MS},
                                  gate_case{1, 16, 16 * NS_PER_MS}, gate_case{4, 16, 4 * NS_PER_MS},
                                  gate_case{4, 1, 250'000}, gate_case{2, 24, 5 * NS_PER_MS}}) {
        SCOPED_TRACE("mode " + std::to_string(gate.mode) + " parameter " +
                     std::to_string(gate.mode_param));
        use_bus(2);
        sink.deliveries.clear();
        virtual_clock clock(bus);
        const watch_result result =
            watch(configure({{1, 2}}, gate.mode, gate.mode_param), for_seconds(5.0), clock);
        EXPECT_EQ(result.end, watch_end::duration);
        const int64_t every_gate = 5 * NS_PER_S / gate.gate_ns;
        EXPECT_GE(static_cast<double>(result.readings[0]), 0.99 * static_cast<double>(every_gate));
        EXPECT_LE(result.readings[0], static_cast<uint64_t>(every_gate));
        EXPECT_LE(accesses_per_reading(result), 10.0);
        EXPECT_EQ(bus.stray_accesses(ZELK_SIM_STRAY_ANY), 0U);
        EXPECT_TRUE(warnings.empty());
        // Each reading's gate holds the board's within the error it claims (the virtual clock
        // moves by whole microseconds), and the error closes once the gate is learnt.
        for (size_t n = 0; n < sink.deliveries.size(); ++n) {
            const watch_reading &each = sink.deliveries[n];
            ASSERT_LE(std::llabs(each.gate_ns - gate.gate_ns), each.gate_error_ns + 1'000)
                << "reading " << n << ": " << each.gate_ns << " +- " << each.gate_error_ns;
            if (n >= 10) {
                ASSERT_LE(each.gate_error_ns, 5'000) << "reading " << n;
            }
        }
    }
}

// Board 1's channel 2 counts 70 kHz: 700 counts in a 10 ms gate. Every reading, the first
// included, states the gate and the rate within 3 %; once the gate is learnt, within 0.1 %.
TEST_F(watch_loop, each_reading_states_its_gate_and_rate_from_the_first_on) {
    virtual_clock clock(bus);
    const watch_result result = watch(configure({{1, 2}}, 1, 10), for_seconds(1.0), clock);
    ASSERT_GE(result.readings[0], 99U);
    for (size_t n = 0; n < sink.deliveries.size(); ++n) {
        SCOPED_TRACE("reading " + std::to_string(n));
        const watch_reading &each = sink.deliveries[n];
        const double tolerance = n < 10 ? 0.03 : 0.001;
        EXPECT_EQ(each.count, 700);
        EXPECT_NEAR(static_cast<double>(each.gate_ns), 10e6, 10e6 * tolerance);
        EXPECT_NEAR(each.rate_hz(), 70000.0, 70000.0 * tolerance);
    }
}

// A floor between counts keeps the loop from looking within a gate after the first: the gate
// learnt in the first one goes on being stated.
TEST_F(watch_loop, with_an_interval_the_first_gate_measures_every_reading) {
    virtual_clock clock(bus);
    watch_plan plan = for_seconds(1.0);
    plan.interval_ns = 50 * NS_PER_MS;
    (void)watch(configure({{1, 2}}, 1, 10), plan, clock);
    ASSERT_GE(sink.deliveries.size(), 19U);
    for (const watch_reading &each : sink.deliveries) {
        EXPECT_NEAR(static_cast<double>(each.gate_ns), 10e6, 10e6 * 0.03) << each.elapsed_ns;
        EXPECT_NEAR(each.rate_hz(), 70000.0, 70000.0 * 0.03) << each.elapsed_ns;
    }
}

TEST_F(watch_loop, eight_boards_keep_up_on_every_channel) {
    use_bus(8);
    std::vector<channel_address> channels;
    for (int32_t board = 0; board < 8; ++board) {
        for (int32_t channel = 0; channel < 4; ++channel) {
            channels.push_back({board, channel});
        }
    }
    virtual_clock clock(bus);
    const watch_result result = watch(configure(channels, 1, 10), for_seconds(5.0), clock);
    for (size_t index = 0; index < channels.size(); ++index) {
        EXPECT_GE(result.readings[index], 495U) << "channel " << index;
    }
    EXPECT_LE(accesses_per_reading(result), 10.0);
    // Board k's channel c counts 10000 * (4k + c + 1) pulses a second: 10 ms give a hundredth.
    for (const watch_reading &each : sink.deliveries) {
        const channel_address &where = channels[each.index];
        ASSERT_EQ(each.count, 100 * (4 * where.board + where.channel + 1));
    }
}

TEST_F(watch_loop, the_interval_is_a_floor_between_two_counts_of_a_channel) {
    virtual_clock clock(bus);
    watch_plan plan = for_seconds(1.0);
    plan.interval_ns = 50 * NS_PER_MS;
    const watch_result result = watch(configure({{0, 0}, {0, 1}}, 1, 10), plan, clock);
    EXPECT_GE(result.readings[0], 19U);
    EXPECT_LE(result.readings[0], 20U);
    int64_t previous[2] = {-plan.interval_ns, -plan.interval_ns};
    for (const watch_reading &each : sink.deliveries) {
        EXPECT_GE(each.elapsed_ns - previous[each.index], plan.interval_ns);
        previous[each.index] = each.elapsed_ns;
    }
}

TEST_F(watch_loop, a_number_of_readings_ends_each_channel_there) {
    virtual_clock clock(bus);
    watch_plan plan;
    plan.readings = 5;
    // Channel 0 has a 16 ms gate, channel 1 a 1 ms one: the fast one stops first and waits.
    configure({{0, 0}}, 1, 16);
    configure({{0, 1}}, 1, 1);
    const watch_result result = watch({{0, 0}, {0, 1}}, plan, clock);
    EXPECT_EQ(result.end, watch_end::readings);
    EXPECT_EQ(result.readings, (std::vector<uint64_t>{5, 5}));
    EXPECT_EQ(sink.deliveries.size(), 10U);
    EXPECT_TRUE(sink.finished);
}

TEST_F(watch_loop, a_channel_gone_silent_is_warned_of_once_after_ten_of_its_gates) {
    virtual_clock clock(bus);
    sink.on_delivery = [&](size_t delivered) {
        if (delivered == 20) {
            bus.apply("fault ready-stuck 0 2 clear");
        }
    };
    const watch_result result = watch(configure({{0, 2}}, 1, 10), for_seconds(2.0), clock);
    EXPECT_EQ(result.readings[0], 20U);
    ASSERT_EQ(warnings.size(), 1U);
    // 10 gates of 10 ms after the last count: the learnt gate (its upper bound, a few
    // microseconds past the board's), not the library's 21 ms wait.
    EXPECT_EQ(
        warnings[0],
        "board 0 channel 2: no count for 100 ms, 10 times its gate of 10.003 ms; watching on");
}

TEST_F(watch_loop, a_count_left_from_before_the_watch_is_not_delivered) {
    // Channel 1 of board 0 ends a gate at 20000 pulses a second, then its rate changes: its
    // ready count (200) is from settings the watch did not make.
    configure({{0, 1}}, 1, 10);
    ASSERT_EQ(zelk_start(0, 1, -1), 1);
    bus.advance_ms(15);
    ASSERT_EQ(zelk_isready(0, 1), 1);
    ASSERT_TRUE(bus.set_rate(0, 1, 30000));
    virtual_clock clock(bus);
    watch_plan plan;
    plan.readings = 3;
    const watch_result result = watch(configure({{0, 1}}, 1, 10), plan, clock);
    EXPECT_EQ(result.end, watch_end::readings);
    ASSERT_EQ(sink.deliveries.size(), 3U);
    for (const watch_reading &each : sink.deliveries) {
        EXPECT_EQ(each.count, 300);
    }
}

TEST_F(watch_loop, a_failed_output_ends_the_watch_at_that_count) {
    virtual_clock clock(bus);
    sink.fail_at = 3;
    const watch_result result = watch(configure({{0, 0}, {1, 3}}, 1, 10), watch_plan{}, clock);
    EXPECT_EQ(result.end, watch_end::output_failed);
    EXPECT_EQ(sink.deliveries.size(), 3U);
}

TEST_F(watch_loop, an_interrupt_ends_the_watch_whatever_it_was_waiting_for) {
    virtual_clock clock(bus, 1234 * NS_PER_MS);
    watch_plan plan;
    plan.interval_ns = 10'000 * NS_PER_MS;
    const watch_result result = watch(configure({{0, 0}}, 1, 10), plan, clock);
    EXPECT_EQ(result.end, watch_end::interrupted);
    EXPECT_EQ(result.elapsed_ns, 1234 * NS_PER_MS);
    EXPECT_EQ(result.readings[0], 1U) << "the first count, then the 10 s floor";
    EXPECT_TRUE(sink.finished);
}

TEST(gate_timing, bounds_close_in_on_the_gate_then_each_step_lands_on_it) {
    // A gate of exactly 7.3 ms, steps taking no time, made exactly when asked for.
    constexpr int64_t gate = 7'300'000;
    gate_timing timing(0);
    timing.stepped(0, 0, false); // the first step starts the channel
    int64_t started = 0;
    int first_gate_misses = 0;
    int misses = 0;
    int deliveries = 0;
    for (int step = 0; step < 400 && deliveries < 40; ++step) {
        const int64_t at = timing.next_step_ns();
        const bool ready = at - started >= gate;
        timing.stepped(at, at, ready);
        if (ready) {
            started = at;
            ++deliveries;
            const gate_measure measured = timing.measured_gate();
            EXPECT_LE(std::llabs(measured.gate_ns - gate), measured.error_ns)
                << "delivery " << deliveries;
            if (deliveries == 1) {
                EXPECT_LE(measured.error_ns, gate * 2 / 100) << "the first gate, searched closely";
            }
        } else {
            ++(deliveries == 0 ? first_gate_misses : misses);
        }
    }
    EXPECT_EQ(deliveries, 40);
    EXPECT_LE(first_gate_misses, 100) << "the close search of the first gate, once";
    EXPECT_LE(misses, 10) << "then halving the bounds";
    EXPECT_GE(timing.gate_ns(), gate);
    EXPECT_LE(timing.gate_ns(), gate + 5'000);
    // Once learnt, steps land within the resolution of the ready bit.
    const int64_t at = timing.next_step_ns();
    EXPECT_GE(at - started, gate);
    EXPECT_LE(at - started, gate + 5'000);
}

TEST(gate_timing, a_channel_that_never_gets_ready_is_stepped_after_the_library_wait) {
    gate_timing timing(0);
    timing.stepped(0, 0, false);
    int64_t at = 0;
    int64_t started = 0;
    for (int wait = 0; wait < 3; ++wait) {
        SCOPED_TRACE("wait " + std::to_string(wait));
        int steps = 0;
        while (at - started < LIBRARY_WAIT_NS) {
            at = timing.next_step_ns();
            timing.stepped(at, at, false);
            ++steps;
        }
        started = at; // that step restarted the channel
        // The first wait is searched closely, as any first gate; later ones with widening
        // probes: a dead channel costs few accesses.
        EXPECT_LE(steps, wait == 0 ? 130 : 12);
        EXPECT_GE(at, LIBRARY_WAIT_NS) << "never in the millisecond the library may decide";
    }
}

} // namespace
