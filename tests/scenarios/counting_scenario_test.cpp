// SPDX-License-Identifier: MIT
// Counting on the simulated boards through zelk: by hand and by the automatic cycle, with the
// counts the boards' rates and gates call for.
#include "scenario_fixture.h"

#include <array>
#include <string>
#include <vector>

namespace {

using counting = scenario;

struct delivery {
    uint32_t ticks;
    int32_t count;
};

// Steps board 0's automatic cycle every millisecond for `duration_ms`, from now, and collects
// what each channel delivered.
std::array<std::vector<delivery>, 4> run_board_0(zelk_sim::bus &bus, uint32_t duration_ms) {
    std::array<std::vector<delivery>, 4> delivered;
    for (uint32_t ms = 0; ms <= duration_ms; ++ms) {
        int32_t counts[4] = {-1, -1, -1, -1};
        EXPECT_EQ(zelk_auto_counts_board(0, counts), 1);
        for (size_t channel = 0; channel < 4; ++channel) {
            if (counts[channel] >= 0) {
                delivered[channel].push_back({bus.ticks(), counts[channel]});
            }
        }
        bus.advance_ms(1);
    }
    return delivered;
}

// The counts read from the three count bytes in a record of port reads, one a reading; status
// reads left out.
std::vector<int32_t> readings(const std::vector<zelk_sim::call_record> &calls) {
    std::vector<int32_t> counts;
    int32_t count = 0;
    uint32_t bytes = 0;
    for (const zelk_sim::call_record &call : calls) {
        if (call.kind != zelk_sim::call_kind::port_read || call.port % 4 == 3) {
            continue;
        }
        count |= static_cast<int32_t>(call.value << (8U * (call.port % 4)));
        if (++bytes == 3) {
            counts.push_back(count);
            count = 0;
            bytes = 0;
        }
    }
    return counts;
}

TEST_F(counting, by_hand_a_ready_channel_holds_rate_times_gate) {
    load();
    configure(1, 3, 1, 7); // a 7 ms gate
    ASSERT_EQ(zelk_start(1, 3, -1), 1);
    EXPECT_EQ(bus.last_control(1, 3), 0x07);
    bus.advance_ms(6);
    EXPECT_EQ(zelk_isready(1, 3), 0);
    EXPECT_EQ(zelk_get_count(1, 3), static_cast<int32_t>(bus.rate(1, 3) * 6 / 1000))
        << "a channel not ready shows the count so far";
    bus.advance_ms(1);
    EXPECT_EQ(zelk_isready(1, 3), 1);
    bus.start_recording();
    EXPECT_EQ(zelk_get_count(1, 3), static_cast<int32_t>(bus.rate(1, 3) * 7 / 1000));
    const std::string handle = std::to_string(board_table[1].device_handle);
    const std::string status = "read " + handle + " 0xE10F";
    const std::string reading[3] = {"read " + handle + " 0xE10C", "read " + handle + " 0xE10D",
                                    "read " + handle + " 0xE10E"};
    EXPECT_EQ(bus.trace(), (std::vector<std::string>{status, reading[0], reading[1], reading[2],
                                                     reading[0], reading[1], reading[2]}))
        << "the status, then a frozen count agrees at the first pair of readings";
    EXPECT_EQ(zelk_get_status(1, 3), 0x80 | 0x07);
}

TEST_F(counting, automatic_cycle_delivers_rate_times_gate_once_per_gate) {
    // Start near the top of the tick counter, so the run crosses its wrap.
    bus.use_virtual_clock(0xFFFFFFFFU - 40);
    load();
    struct channel_case {
        int32_t mode;
        int32_t mode_param;
        uint32_t rate;
        uint32_t gate_us;
    };
    const channel_case channels[4] = {
        {1, 5, 10000, 5000},   // mode 1: parameter p gives p ms
        {2, 25, 33333, 10000}, // mode 2: 10 ms with parameter 25
        {3, 1, 250000, 10000}, // mode 3: 10 ms
        {4, 8, 40000, 2000},   // mode 4: p * 250 us
    };
    for (int32_t channel = 0; channel < 4; ++channel) {
        const channel_case &wanted = channels[channel];
        ASSERT_TRUE(bus.set_rate(0, channel, wanted.rate));
        configure(0, channel, wanted.mode, wanted.mode_param);
    }
    const auto delivered = run_board_0(bus, 100);
    for (size_t channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE(channel);
        const channel_case &wanted = channels[channel];
        const uint32_t gate_ms = wanted.gate_us / 1000;
        ASSERT_EQ(delivered[channel].size(), 100 / gate_ms);
        for (size_t n = 0; n < delivered[channel].size(); ++n) {
            EXPECT_EQ(delivered[channel][n].count,
                      static_cast<int32_t>(uint64_t{wanted.rate} * wanted.gate_us / 1000000));
            EXPECT_EQ(delivered[channel][n].ticks,
                      static_cast<uint32_t>(0xFFFFFFFFU - 40 + gate_ms * (n + 1)));
        }
    }
    EXPECT_EQ(bus.ticks(), 0xFFFFFFFFU - 40 + 101) << "the tick counter wrapped";
}

TEST_F(counting, a_slow_poll_still_gets_every_gate_it_finds_ready) {
    load();
    configure(0, 1, 1, 3); // 3 ms gate, polled every 8 ms
    std::vector<int32_t> counts;
    for (int step = 0; step < 10; ++step) {
        int32_t count = -1;
        ASSERT_EQ(zelk_auto_count_channel(0, 1, &count), 1);
        if (count >= 0) {
            counts.push_back(count);
        }
        bus.advance_ms(8);
    }
    EXPECT_EQ(counts, std::vector<int32_t>(9, static_cast<int32_t>(bus.rate(0, 1) * 3 / 1000)));
}

TEST_F(counting, a_reading_the_ready_bit_catches_moving_is_retried_until_it_holds) {
    load();
    configure(0, 0, 4, 4);                    // a 1 ms gate
    ASSERT_TRUE(bus.set_rate(0, 0, 1000000)); // one pulse a microsecond
    // The ready bit set while the gate still runs: the pairs of readings disagree until the
    // gate closes, then agree on its final count.
    bus.apply("fault ready-stuck 0 0 set");
    ASSERT_EQ(zelk_start(0, 0, -1), 1);
    bus.advance_us(900);
    bus.set_access_time_ns(20000);
    bus.start_recording();
    EXPECT_EQ(zelk_get_count(0, 0), 1000);
    const std::vector<int32_t> taken = readings(bus.recorded());
    ASSERT_GE(taken.size(), 4U);
    ASSERT_EQ(taken.size() % 2, 0U) << "readings come in pairs";
    EXPECT_NE(taken[0], taken[1]) << "the first pair disagreed";
    EXPECT_EQ(taken[taken.size() - 2], 1000);
    EXPECT_EQ(taken[taken.size() - 1], 1000) << "the last pair agreed on the gate's count";
}

TEST_F(counting, a_reading_torn_by_a_carry_is_never_delivered_by_the_automatic_cycle) {
    load();
    configure(0, 2, 1, 10);
    ASSERT_TRUE(bus.set_rate(0, 2, 1000000));
    bus.set_access_time_ns(32000);
    int32_t count = -1;
    for (int step = 0; step < 40 && count < 0; ++step) {
        ASSERT_EQ(zelk_auto_count_channel(0, 2, &count), 1);
        bus.advance_us(250);
    }
    EXPECT_EQ(count, 10000) << "the gate's own count, not a reading taken while it ran";
}

} // namespace
