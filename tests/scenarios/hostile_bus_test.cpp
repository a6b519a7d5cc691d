// SPDX-License-Identifier: MIT
// The worst a hostile board can make of one call: a whole-board step on four channels whose
// ready bit is stuck set and whose counts never hold still, and a control byte that never
// arrives. Each call comes back within its bound of port accesses with the answer its contract
// gives.
#include "scenario_fixture.h"

#include <functional>
#include <vector>

namespace {

constexpr uint64_t COUNT_ATTEMPTS = 16;
constexpr uint64_t READS_PER_READING = 3;
// zelk_get_count on a ready channel: its status read, then two readings per attempt.
constexpr uint64_t READY_COUNT_READS_AT_MOST = 1 + 2 * READS_PER_READING * COUNT_ATTEMPTS;

class hostile_bus : public scenario {
protected:
    void SetUp() override {
        scenario::SetUp();
        load();
    }

    // A call's result with the port reads and writes it made.
    struct measured {
        int32_t result;
        uint64_t reads;
        uint64_t writes;
    };
    measured measure(const std::function<int32_t()> &call) const {
        const uint64_t reads = bus.port_reads();
        const uint64_t writes = bus.port_writes();
        const int32_t result = call();
        return {result, bus.port_reads() - reads, bus.port_writes() - writes};
    }
};

TEST_F(hostile_bus, a_board_of_restless_counts_under_stuck_ready_bits_is_stepped_within_bound) {
    for (int32_t channel = 0; channel < 4; ++channel) {
        configure(1, channel, 1 + channel, channel == 1 ? 25 : 4);
    }
    bus.apply("fault ready-stuck 1 * set");
    bus.apply("fault restless 1 *");
    int32_t slots[4] = {-1, -1, -1, -1};

    const measured step = measure([&] { return zelk_auto_counts_board(1, slots); });
    EXPECT_EQ(step.result, 1);
    // Per channel: the step's status read, then the count's reads.
    EXPECT_EQ(step.reads, 4 * (1 + READY_COUNT_READS_AT_MOST));
    EXPECT_EQ(step.writes, 4U) << "every channel started again";
    EXPECT_EQ(std::vector<int32_t>(slots, slots + 4), std::vector<int32_t>(4, -1))
        << "no stable count, nothing delivered";
    for (int32_t channel = 0; channel < 4; ++channel) {
        EXPECT_EQ(bus.channel_starts(1, channel), 1U) << channel;
    }
}

TEST_F(hostile_bus, a_control_write_that_fails_still_starts_the_20_ms_wait) {
    configure(0, 2, 4, 16);
    bus.apply("fault port-write 0 2");
    int32_t slot = -1;

    EXPECT_EQ(zelk_start(0, 2, -1), 1);
    bus.advance_ms(20);
    const measured waiting = measure([&] { return zelk_auto_count_channel(0, 2, &slot); });
    EXPECT_EQ(waiting.result, 1);
    EXPECT_EQ(waiting.writes, 0U) << "20 ms after the failed start the wait is still on";
    bus.advance_ms(1);
    const measured restarting = measure([&] { return zelk_auto_count_channel(0, 2, &slot); });
    EXPECT_EQ(restarting.result, 1);
    EXPECT_EQ(restarting.writes, 1U);
    EXPECT_EQ(bus.channel_starts(0, 2), 0U) << "no control byte ever arrived";
    EXPECT_EQ(slot, -1);
}

} // namespace
