// The library (zelk_core) on a simulated bus that misbehaves: a ready bit stuck set or clear, a
// count that never holds still, and the SDK failing at each step of discovery and of port
// access. Every call must come back within its bound of port accesses with the answer its
// contract gives, and never reach a port that is not an open board's. The boards and the
// library's 20 ms wait run on the simulator's virtual clock.
#include "registry/board_table.h"
#include "registry/loader_notification.h"
#include "sdk/sim/sim_control.h"
#include "zelk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int32_t SIMULATED_BOARDS = 3; // board k at SDK index 2 - k
constexpr uint64_t COUNT_ATTEMPTS = 16;
constexpr uint64_t READS_PER_READING = 3;
// Port reads of zelk_get_count: the status, then one reading when not ready, or two readings per
// attempt when ready.
constexpr uint64_t NOT_READY_COUNT_READS = 1 + READS_PER_READING;
constexpr uint64_t READY_COUNT_READS_AT_MOST = 1 + 2 * READS_PER_READING * COUNT_ATTEMPTS;
constexpr uint64_t STEADY_COUNT_READS = 1 + 2 * READS_PER_READING;

class hostile_bus : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(board_table, 0, sizeof board_table);
        board_count = 0;
        ASSERT_EQ(zelk_sim_reset_boards(SIMULATED_BOARDS), 1);
        zelk_sim_use_virtual_clock(0xFFFFFF00); // the tick count wraps during the test
        ASSERT_EQ(zelk_available_boards(), SIMULATED_BOARDS);
    }

    void TearDown() override {
        handle_loader_notification(LOADER_PROCESS_DETACH);
        EXPECT_EQ(zelk_sim_open_handles(), 0);
        EXPECT_EQ(zelk_sim_failed_closes(), 0U);
        EXPECT_EQ(zelk_sim_stray_accesses(ZELK_SIM_STRAY_ANY), 0U);
        zelk_sim_reset();
    }

    static void configure_board(int32_t board, int32_t gate_ms) {
        for (int32_t channel = 0; channel < 4; ++channel) {
            ASSERT_EQ(zelk_configure_channel(board, channel, 1, gate_ms, 1.0F, 0, 0), 1);
        }
    }

    // A call's result with the port reads and writes it made.
    struct measured {
        int32_t result;
        uint64_t reads;
        uint64_t writes;
    };
    static measured measure(const std::function<int32_t()> &call) {
        const uint64_t reads = zelk_sim_port_reads();
        const uint64_t writes = zelk_sim_port_writes();
        const int32_t result = call();
        return {result, zelk_sim_port_reads() - reads, zelk_sim_port_writes() - writes};
    }
};

TEST_F(hostile_bus, discovery_leaves_out_exactly_the_board_whose_step_fails) {
    struct discovery_fault {
        const char *step;
        std::function<void()> inject;
        std::vector<int32_t> simulated_boards; // behind zelk's boards 0, 1, ...
    };
    const discovery_fault faults[] = {
        {"counting search", [] { zelk_sim_fail_count_search(1); }, {}},
        {"index search of board 1", [] { zelk_sim_fail_index_search(1, 1); }, {0, 2}},
        {"every index search", [] { zelk_sim_fail_index_search(ZELK_SIM_EVERY, 1); }, {}},
        {"subsystem read of board 0", [] { zelk_sim_fail_config_read(2, 0x2C, 1); }, {1, 2}},
        {"window read of board 2", [] { zelk_sim_fail_config_read(0, 0x18, 1); }, {0, 1}},
        {"every configuration read",
         [] { zelk_sim_fail_config_read(ZELK_SIM_EVERY, ZELK_SIM_EVERY, 1); },
         {}},
        {"open of board 1", [] { zelk_sim_fail_open(1, 1); }, {0, 2}},
        {"open of board 0", [] { zelk_sim_fail_open(2, 1); }, {1, 2}},
        {"every open", [] { zelk_sim_fail_open(ZELK_SIM_EVERY, 1); }, {}},
    };
    for (const discovery_fault &fault : faults) {
        SCOPED_TRACE(fault.step);
        zelk_sim_clear_faults();
        fault.inject();
        const auto found = static_cast<int32_t>(fault.simulated_boards.size());
        ASSERT_EQ(zelk_available_boards(), found);
        EXPECT_EQ(zelk_sim_open_handles(), found);
        for (int32_t board = 0; board < found; ++board) {
            const int32_t simulated = fault.simulated_boards[static_cast<size_t>(board)];
            const uint64_t starts = zelk_sim_channel_starts(simulated, 2);
            ASSERT_EQ(zelk_configure_channel(board, 2, 3, 1, 1.0F, 0, 0), 1);
            EXPECT_EQ(zelk_start(board, 2, -1), 1);
            EXPECT_EQ(zelk_sim_channel_starts(simulated, 2), starts + 1) << "board " << board;
        }
        const measured refused = measure([&] {
            return zelk_configure_channel(found, 0, 1, 1, 1.0F, 0, 0) + zelk_start(found, 0, -1) +
                   zelk_get_count(found, 0);
        });
        EXPECT_EQ(refused.result, -1) << "0, 0 and -1";
        EXPECT_EQ(refused.reads + refused.writes, 0U);
    }
    zelk_sim_clear_faults();
    EXPECT_EQ(zelk_available_boards(), SIMULATED_BOARDS) << "the faults are gone";
}

TEST_F(hostile_bus, a_count_that_never_holds_still_under_a_stuck_ready_bit_gives_no_count) {
    configure_board(0, 1);
    zelk_sim_stick_ready(0, ZELK_SIM_EVERY, ZELK_SIM_READY_STUCK_SET);
    zelk_sim_make_count_restless(0, ZELK_SIM_EVERY, 1);

    EXPECT_EQ(zelk_isready(0, 0), 1);
    const measured count = measure([] { return zelk_get_count(0, 0); });
    EXPECT_EQ(count.result, -1);
    EXPECT_EQ(count.reads, READY_COUNT_READS_AT_MOST);

    int32_t slot = -1;
    const uint64_t starts = zelk_sim_channel_starts(0, 1);
    const measured step = measure([&] { return zelk_auto_count_channel(0, 1, &slot); });
    EXPECT_EQ(step.result, 1);
    EXPECT_EQ(step.reads, 1 + READY_COUNT_READS_AT_MOST);
    EXPECT_EQ(slot, -1) << "no stable count, nothing delivered";
    EXPECT_EQ(zelk_sim_channel_starts(0, 1), starts + 1) << "restarted all the same";

    int32_t slots[4] = {-1, -1, -1, -1};
    const measured board_step = measure([&] { return zelk_auto_counts_board(0, slots); });
    EXPECT_EQ(board_step.result, 1);
    EXPECT_EQ(board_step.reads, 4 * (1 + READY_COUNT_READS_AT_MOST));
    EXPECT_EQ(board_step.writes, 4U);
    EXPECT_EQ(std::vector<int32_t>(slots, slots + 4), std::vector<int32_t>(4, -1));
}

TEST_F(hostile_bus, a_stuck_ready_bit_on_a_steady_count_delivers_it) {
    zelk_sim_set_rate(1, 3, 7000);
    ASSERT_EQ(zelk_configure_channel(1, 3, 1, 2, 1.0F, 0, 0), 1);
    ASSERT_EQ(zelk_start(1, 3, -1), 1);
    zelk_sim_advance_ms(5); // the 2 ms gate has closed on 14 pulses
    zelk_sim_stick_ready(1, 3, ZELK_SIM_READY_STUCK_SET);
    const measured ready = measure([] { return zelk_get_count(1, 3); });
    EXPECT_EQ(ready.result, 14);
    EXPECT_EQ(ready.reads, STEADY_COUNT_READS);

    zelk_sim_stick_ready(1, 3, ZELK_SIM_READY_STUCK_CLEAR);
    EXPECT_EQ(zelk_isready(1, 3), 0);
    const measured not_ready = measure([] { return zelk_get_count(1, 3); });
    EXPECT_EQ(not_ready.result, 14);
    EXPECT_EQ(not_ready.reads, NOT_READY_COUNT_READS);
}

TEST_F(hostile_bus, a_ready_bit_stuck_clear_is_restarted_every_21_ms_and_never_read) {
    ASSERT_EQ(zelk_configure_channel(2, 1, 1, 1, 1.0F, 0, 0), 1);
    zelk_sim_stick_ready(2, 1, ZELK_SIM_READY_STUCK_CLEAR);
    int32_t slot = -1;
    uint64_t reads = 0;
    const uint64_t starts = zelk_sim_channel_starts(2, 1);
    for (int millisecond = 0; millisecond <= 63; ++millisecond) {
        const measured step = measure([&] { return zelk_auto_count_channel(2, 1, &slot); });
        EXPECT_EQ(step.result, 1) << millisecond;
        reads += step.reads;
        zelk_sim_advance_ms(1);
    }
    // Started at once (freshly configured), then 21, 42 and 63 ms later.
    EXPECT_EQ(zelk_sim_channel_starts(2, 1), starts + 4);
    EXPECT_EQ(reads, 64U) << "one status read a step, no count read";
    EXPECT_EQ(slot, -1);
}

TEST_F(hostile_bus, failing_port_reads_count_as_zero_bytes) {
    zelk_sim_set_rate(0, ZELK_SIM_EVERY, 300000);
    configure_board(0, 2);
    for (int32_t channel = 0; channel < 4; ++channel) {
        ASSERT_EQ(zelk_start(0, channel, -1), 1);
    }
    zelk_sim_advance_ms(3); // every gate closed on 600 = 0x258 pulses
    ASSERT_EQ(zelk_get_status(0, 0), 0x82);

    zelk_sim_fail_port_read(0, 1, 3, 1); // the status byte
    EXPECT_EQ(zelk_get_status(0, 1), 0);
    EXPECT_EQ(zelk_isready(0, 1), 0);
    const measured unread_status = measure([] { return zelk_get_count(0, 1); });
    EXPECT_EQ(unread_status.result, 0x258);
    EXPECT_EQ(unread_status.reads, NOT_READY_COUNT_READS);

    zelk_sim_fail_port_read(0, 2, 0, 1); // the low count byte
    const measured unread_byte = measure([] { return zelk_get_count(0, 2); });
    EXPECT_EQ(unread_byte.result, 0x200);
    EXPECT_EQ(unread_byte.reads, STEADY_COUNT_READS);

    zelk_sim_fail_port_read(0, 3, ZELK_SIM_EVERY, 1);
    int32_t slots[4] = {-1, -1, -1, -1};
    EXPECT_EQ(zelk_auto_counts_board(0, slots), 1);
    EXPECT_EQ(slots[0], 0x258);
    EXPECT_EQ(slots[2], 0x200);
    EXPECT_EQ(slots[1], -1) << "a failed status read is not ready; its wait still runs";
    EXPECT_EQ(slots[3], -1);
}

TEST_F(hostile_bus, a_failing_control_write_still_starts_the_wait) {
    ASSERT_EQ(zelk_configure_channel(0, 0, 4, 16, 1.0F, 0, 0), 1);
    zelk_sim_fail_port_write(0, 0, 1);
    const uint64_t starts = zelk_sim_channel_starts(0, 0);
    int32_t slot = -1;

    EXPECT_EQ(zelk_start(0, 0, -1), 1);
    zelk_sim_advance_ms(20);
    const measured waiting = measure([&] { return zelk_auto_count_channel(0, 0, &slot); });
    EXPECT_EQ(waiting.result, 1);
    EXPECT_EQ(waiting.writes, 0U) << "20 ms after the start the wait is still on";
    zelk_sim_advance_ms(1);
    const measured restarting = measure([&] { return zelk_auto_count_channel(0, 0, &slot); });
    EXPECT_EQ(restarting.result, 1);
    EXPECT_EQ(restarting.writes, 1U);
    EXPECT_EQ(zelk_sim_channel_starts(0, 0), starts) << "no control byte ever arrived";
    EXPECT_EQ(slot, -1);
}

} // namespace
