// SPDX-License-Identifier: MIT
// Faults of the boards behind their ports, as zelk answers them.
#include "scenario_fixture.h"

namespace {

class board_fault : public scenario {
protected:
    // The base class must be set up first, and the boards loaded before a channel can be
    // configured, because configuring is refused for a board not in the table.
    void SetUp() override {
        scenario::SetUp();
        load();
        configure(0, 1, 1, 10); // a 10 ms gate
    }

    // Steps channel 1 of board 0 every millisecond for `duration_ms`; answers how many counts
    // were delivered, the last of them in `last`.
    int run_channel(uint32_t duration_ms, int32_t &last) {
        // Both ends of the span are stepped, so a duration of 20 makes 21 steps. If nothing is
        // delivered, `last` keeps the caller's value.
        int delivered = 0;
        for (uint32_t ms = 0; ms <= duration_ms; ++ms) {
            int32_t count = -1;
            EXPECT_EQ(zelk_auto_count_channel(0, 1, &count), 1);
            if (count >= 0) {
                ++delivered;
                last = count;
            }
            bus.advance_ms(1);
        }
        return delivered;
    }

    // Pulses in 10 ms at the rate the channel has when the fixture is built. A test that calls
    // set_rate later must work out its own count.
    const int32_t full_count = static_cast<int32_t>(bus.rate(0, 1) / 100);
};

// A failed status read gives 0, so the ready bit looks clear even after the gate has closed. The
// cycle then never sees a count to deliver, and restarts once more than 20 ms have passed.
TEST_F(board_fault, failing_status_read_looks_not_ready_so_the_cycle_restarts_every_21_ms) {
    bus.apply("fault port-read 0 1 3");
    ASSERT_EQ(zelk_start(0, 1, -1), 1);
    bus.advance_ms(10);
    EXPECT_EQ(zelk_get_status(0, 1), 0);
    EXPECT_EQ(zelk_isready(0, 1), 0);
    EXPECT_EQ(zelk_get_count(0, 1), full_count) << "read once, as a channel not ready";

    // Configuring again lets the first step start the channel at once. Otherwise the start made 10
    // ms ago would hold the cycle back until 11 ms, and only five starts would fit into the run.
    configure(0, 1, 1, 10);
    const uint64_t starts_before = bus.channel_starts(0, 1);
    int32_t last = -1;
    EXPECT_EQ(run_channel(105, last), 0);
    EXPECT_EQ(bus.channel_starts(0, 1) - starts_before, 6U) << "at 0, 21, 42, 63, 84, 105";
}

// The middle byte of 0x12C reads as 0 both times, so the two readings agree and 0x2C is delivered
// as a stable count. The channel starts at 0 ms, and each delivery at 10, 20 and 30 ms starts it
// again.
TEST_F(board_fault, failing_count_byte_read_gives_zero_in_that_byte) {
    ASSERT_TRUE(bus.set_rate(0, 1, 30000)); // 300 = 0x12C in a 10 ms gate
    bus.apply("fault port-read 0 1 1");
    int32_t last = -1;
    EXPECT_EQ(run_channel(30, last), 3);
    EXPECT_EQ(last, 0x2C);
}

TEST_F(board_fault, failing_control_write_is_answered_as_a_start_but_starts_nothing) {
    bus.apply("fault port-write 0 1");
    EXPECT_EQ(zelk_start(0, 1, -1), 1);
    int32_t last = -1;
    EXPECT_EQ(run_channel(50, last), 0);
    EXPECT_EQ(bus.channel_starts(0, 1), 0U);
    EXPECT_EQ(zelk_isready(0, 1), 0);
}

TEST_F(board_fault, ready_bit_stuck_clear_never_delivers_and_restarts_every_21_ms) {
    bus.apply("fault ready-stuck 0 1 clear");
    int32_t last = -1;
    EXPECT_EQ(run_channel(105, last), 0);
    EXPECT_EQ(bus.channel_starts(0, 1), 6U);
    bus.advance_ms(10); // the last step restarted the channel 1 ms ago
    EXPECT_EQ(zelk_get_count(0, 1), full_count) << "each gate still counts in full";
}

// The channel looks ready at every step from 0 to 20 ms, so each step delivers and restarts it.
// The last count therefore covers just the millisecond since the step before.
TEST_F(board_fault, ready_bit_stuck_set_delivers_whatever_has_been_counted_at_each_step) {
    bus.apply("fault ready-stuck 0 1 set");
    int32_t last = -1;
    EXPECT_EQ(run_channel(20, last), 21);
    EXPECT_EQ(last, full_count / 10) << "one millisecond of a 10 ms gate";
}

TEST_F(board_fault, restless_count_gives_no_stable_count_within_the_bound) {
    ASSERT_EQ(zelk_start(0, 1, -1), 1);
    bus.advance_ms(10);
    bus.apply("fault restless 0 1");
    const uint64_t reads_before = bus.port_reads();
    EXPECT_EQ(zelk_get_count(0, 1), -1);
    // One status read, then 16 attempts of two readings, three bytes each.
    EXPECT_EQ(bus.port_reads() - reads_before, 1U + 6U * 16U);

    const uint64_t starts_before = bus.channel_starts(0, 1);
    // A value other than -1 shows that the count is left untouched, and not overwritten with the
    // -1 that zelk_get_count answers.
    int32_t count = 1234;
    EXPECT_EQ(zelk_auto_count_channel(0, 1, &count), 1);
    EXPECT_EQ(count, 1234) << "nothing delivered";
    EXPECT_EQ(bus.channel_starts(0, 1), starts_before + 1) << "but started again";
}

TEST_F(board_fault, a_fault_on_one_channel_leaves_its_neighbours_counting) {
    configure(0, 0, 1, 10);
    configure(0, 2, 1, 10);
    bus.apply("fault restless 0 1");
    bus.apply("fault ready-stuck 0 1 set");
    int counts_0 = 0;
    int counts_2 = 0;
    for (int ms = 0; ms <= 30; ++ms) {
        int32_t counts[4] = {-1, -1, -1, -1};
        ASSERT_EQ(zelk_auto_counts_board(0, counts), 1);
        // Only a full gate's count is added up, so a wrong count on a neighbour would lower the
        // total. Gates end at 10, 20 and 30 ms, which gives three.
        counts_0 += counts[0] == static_cast<int32_t>(bus.rate(0, 0) / 100) ? 1 : 0;
        counts_2 += counts[2] == static_cast<int32_t>(bus.rate(0, 2) / 100) ? 1 : 0;
        EXPECT_EQ(counts[1], -1);
        EXPECT_EQ(counts[3], -1);
        bus.advance_ms(1);
    }
    EXPECT_EQ(counts_0, 3);
    EXPECT_EQ(counts_2, 3);
}

} // namespace
