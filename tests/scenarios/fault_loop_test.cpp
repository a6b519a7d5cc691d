// SPDX-License-Identifier: MIT
// Every SDK call the library makes, failed in turn: for each of the six operations and each N,
// the N-th call of it fails while the library loads, counts a board's channels and discovers
// again. Whatever fails, the library must stay inside the boards' windows, keep no handle it
// does not hold, take no other device for a board and deliver no wrong count.
#include "scenario_fixture.h"

#include <string>

namespace {

using fault_loop = scenario;

// More calls of any one operation than a run makes, so the loop covers every one of them.
constexpr int MOST_CALLS = 80;
const char *const OPERATIONS[] = {"find",  "config-read", "open",
                                  "close", "port-read",   "port-write"};

TEST_F(fault_loop, any_one_failed_sdk_call_leaves_the_library_sound) {
    for (const char *operation : OPERATIONS) {
        for (int call = 1; call <= MOST_CALLS; ++call) {
            SCOPED_TRACE(std::string(operation) + " call " + std::to_string(call));
            rebuild("board 0xE000\nbridge 0x1234 0xF000\nboard 0xE100\nfault call " +
                    std::string(operation) + " " + std::to_string(call) + "\n");
            load();
            ASSERT_LE(board_count, 2);
            EXPECT_EQ(bus.open_handles(), board_count);
            for (int32_t board = 0; board < board_count; ++board) {
                const uint16_t base = board_table[board].io_base;
                EXPECT_TRUE(base == 0xE000 || base == 0xE100) << "board " << board;
                for (int32_t channel = 0; channel < 4; ++channel) {
                    configure(board, channel, 1, 5);
                    (void)zelk_start(board, channel, -1);
                }
            }
            bus.advance_ms(6);
            for (int32_t board = 0; board < board_count; ++board) {
                int32_t counts[4] = {-1, -1, -1, -1};
                EXPECT_EQ(zelk_auto_counts_board(board, counts), 1);
                const int32_t simulated =
                    board_table[board].io_base == bus.board_io_base(0) ? 0 : 1;
                for (int32_t channel = 0; channel < 4; ++channel) {
                    const auto right = static_cast<int32_t>(bus.rate(simulated, channel) / 200);
                    EXPECT_TRUE(counts[channel] == -1 || counts[channel] == right)
                        << "board " << board << " channel " << channel << ": " << counts[channel];
                }
            }
            // A close that failed leaves its handle open: the library does not retry a close.
            const int32_t left_open = std::string(operation) == "close" ? 1 : 0;
            (void)zelk_available_boards();
            EXPECT_GE(bus.open_handles(), board_count);
            EXPECT_LE(bus.open_handles(), board_count + left_open);
            ASSERT_EQ(handle_loader_notification(LOADER_PROCESS_DETACH), 1);
            loaded = false;
            EXPECT_LE(bus.open_handles(), left_open);
            EXPECT_EQ(bus.stray_accesses(ZELK_SIM_STRAY_ANY), 0U);
        }
    }
}

} // namespace
