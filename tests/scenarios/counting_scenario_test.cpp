// SPDX-License-Identifier: MIT
// Counting on the simulated boards through zelk: by hand and by the automatic cycle, with the
// counts the boards' rates and gates call for.
#include "scenario_fixture.h"

#include <array>
#include <vector>

namespace {

using counting = scenario;

struct delivery {
    uint32_t ticks;
    int32_t count;
};

// Steps board 0's automatic cycle every millisecond for `duration_ms`, from now, and collects
// what each channel delivered.
std::array<std::vector<delivery>, 4> run_board_0(uint32_t duration_ms) {
    std::array<std::vector<delivery>, 4> delivered;
    for (uint32_t ms = 0; ms <= duration_ms; ++ms) {
        int32_t counts[4] = {-1, -1, -1, -1};
        EXPECT_EQ(zelk_auto_counts_board(0, counts), 1);
        for (size_t channel = 0; channel < 4; ++channel) {
            if (counts[channel] >= 0) {
                delivered[channel].push_back({zelk_sim_ticks(), counts[channel]});
            }
        }
        zelk_sim_advance_ms(1);
    }
    return delivered;
}

TEST_F(counting, by_hand_a_ready_channel_holds_rate_times_gate) {
    load();
    configure(1, 3, 1, 7); // a 7 ms gate
    ASSERT_EQ(zelk_start(1, 3, -1), 1);
    EXPECT_EQ(zelk_sim_last_control(1, 3), 0x07);
    ASSERT_EQ(zelk_sim_advance_ms(6), 1);
    EXPECT_EQ(zelk_isready(1, 3), 0);
    EXPECT_EQ(zelk_get_count(1, 3), static_cast<int32_t>(zelk_sim_rate(1, 3) * 6 / 1000))
        << "a channel not ready shows the count so far";
    ASSERT_EQ(zelk_sim_advance_ms(1), 1);
    EXPECT_EQ(zelk_isready(1, 3), 1);
    const uint64_t reads_before = zelk_sim_port_reads();
    EXPECT_EQ(zelk_get_count(1, 3), static_cast<int32_t>(zelk_sim_rate(1, 3) * 7 / 1000));
    EXPECT_EQ(zelk_sim_port_reads() - reads_before, 7U)
        << "a frozen count agrees at the first pair of readings";
    EXPECT_EQ(zelk_get_status(1, 3), 0x80 | 0x07);
}

TEST_F(counting, automatic_cycle_delivers_rate_times_gate_once_per_gate) {
    // Start near the top of the tick counter, so the run crosses its wrap.
    zelk_sim_use_virtual_clock(0xFFFFFFFFU - 40);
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
        ASSERT_EQ(zelk_sim_set_rate(0, channel, wanted.rate), 1);
        configure(0, channel, wanted.mode, wanted.mode_param);
    }
    const auto delivered = run_board_0(100);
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
    EXPECT_EQ(zelk_sim_ticks(), 0xFFFFFFFFU - 40 + 101) << "the tick counter wrapped";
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
        zelk_sim_advance_ms(8);
    }
    EXPECT_EQ(counts,
              std::vector<int32_t>(9, static_cast<int32_t>(zelk_sim_rate(0, 1) * 3 / 1000)));
}

TEST_F(counting, a_reading_the_ready_bit_catches_moving_is_retried_until_it_holds) {
    load();
    configure(0, 0, 4, 4);                          // a 1 ms gate
    ASSERT_EQ(zelk_sim_set_rate(0, 0, 1000000), 1); // one pulse a microsecond
    // The ready bit set while the gate still runs: the pairs of readings disagree until the
    // gate closes, then agree on its final count.
    ASSERT_EQ(zelk_sim_stick_ready(0, 0, ZELK_SIM_READY_STUCK_SET), 1);
    ASSERT_EQ(zelk_start(0, 0, -1), 1);
    ASSERT_EQ(zelk_sim_advance_us(900), 1);
    zelk_sim_set_access_time_ns(20000);
    const uint64_t reads_before = zelk_sim_port_reads();
    EXPECT_EQ(zelk_get_count(0, 0), 1000);
    EXPECT_GT(zelk_sim_port_reads() - reads_before, 7U) << "the first pair disagreed";
}

TEST_F(counting, a_reading_torn_by_a_carry_is_never_delivered_by_the_automatic_cycle) {
    load();
    configure(0, 2, 1, 10);
    ASSERT_EQ(zelk_sim_set_rate(0, 2, 1000000), 1);
    zelk_sim_set_access_time_ns(32000);
    int32_t count = -1;
    for (int step = 0; step < 40 && count < 0; ++step) {
        ASSERT_EQ(zelk_auto_count_channel(0, 2, &count), 1);
        zelk_sim_advance_us(250);
    }
    EXPECT_EQ(count, 10000) << "the gate's own count, not a reading taken while it ran";
}

} // namespace
