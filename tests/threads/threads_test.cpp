// SPDX-License-Identifier: MIT
// Programs that call from several threads at once. The library's rule is one thread at a time;
// what a program that breaks it may lose is counts, never the process: the simulator under the
// library takes each call whole. Also built with ThreadSanitizer, where the channel test shows
// that threads working on channels of their own share no state in the library either.
#include "registry/board_table.h"
#include "registry/loader_notification.h"
#include "testbed/bus.h"
#include "zelk.h"

#include "concurrent_discoveries.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int THREADS = 8;

// The library loaded over the default bus on the real clock.
class threads : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(board_table, 0, sizeof board_table);
        board_count = 0;
        ASSERT_EQ(handle_loader_notification(LOADER_PROCESS_ATTACH), 1);
    }
    void TearDown() override {
        (void)handle_loader_notification(LOADER_PROCESS_DETACH);
        EXPECT_EQ(bus.open_handles(), 0);
        EXPECT_EQ(bus.stray_accesses(ZELK_SIM_STRAY_ANY), 0U);
    }

    zelk_sim::bus bus;
    const zelk_sim::attachment attached{bus};
};

TEST_F(threads, concurrent_discoveries_leave_every_handle_closed_and_every_board_findable) {
    const int32_t open_before = bus.open_handles();
    run_concurrent_discoveries(THREADS, 1000);
    EXPECT_EQ(bus.open_handles(), open_before);
    EXPECT_EQ(bus.failed_closes(), 0U);
    EXPECT_EQ(zelk_available_boards(), 2);
}

// Against the one-thread rule, eight threads rediscover the boards of the library's one table:
// each discovery closes the handles of the one before it and finds both boards, and afterwards
// the bus has exactly the table's two handles open.
TEST_F(threads, racing_discoveries_each_find_every_board_and_leak_no_handle) {
    const int32_t open_before = bus.open_handles();
    EXPECT_EQ(run_racing_discoveries(THREADS, 1000), all_found(THREADS * 1000, 2));
    EXPECT_EQ(zelk_available_boards(), 2);
    EXPECT_EQ(bus.open_handles(), open_before);
    EXPECT_EQ(bus.failed_closes(), 0U);
}

// Eight threads, one channel each on the real clock, each running the automatic cycle until it
// has its readings: every count is its channel's own rate times the 1 ms gate.
TEST_F(threads, a_thread_per_channel_gets_its_own_channels_counts) {
    std::vector<std::thread> workers;
    std::array<std::vector<int32_t>, THREADS> delivered;
    for (int thread = 0; thread < THREADS; ++thread) {
        const int32_t board = thread / 4;
        const int32_t channel = thread % 4;
        ASSERT_EQ(zelk_configure_channel(board, channel, 1, 1, 1.0F, 0.0F, 0.0F), 1);
        workers.emplace_back([board, channel, &counts = delivered[static_cast<size_t>(thread)]] {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (counts.size() < 20 && std::chrono::steady_clock::now() < give_up) {
                int32_t count = -1;
                if (zelk_auto_count_channel(board, channel, &count) == 1 && count >= 0) {
                    counts.push_back(count);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    }
    for (std::thread &worker : workers) {
        worker.join();
    }
    for (int thread = 0; thread < THREADS; ++thread) {
        const int32_t board = thread / 4;
        const int32_t channel = thread % 4;
        SCOPED_TRACE("board " + std::to_string(board) + " channel " + std::to_string(channel));
        const auto expected = static_cast<int32_t>(bus.rate(board, channel) / 1000);
        EXPECT_EQ(delivered[static_cast<size_t>(thread)].size(), 20U);
        for (const int32_t count : delivered[static_cast<size_t>(thread)]) {
            EXPECT_EQ(count, expected);
        }
    }
}

// The bus object's own functions, called while threads make SDK calls of it: faults come and go,
// counters and the record are read, and every discovery still closes what it opened.
TEST_F(threads, the_bus_changes_and_is_read_while_threads_call_it) {
    const int32_t open_before = bus.open_handles();
    std::atomic<bool> done{false};
    std::thread changer([&] {
        while (!done.load()) {
            bus.apply("fault open *\nfault config-read 1 *");
            bus.start_recording();
            // Each discovering thread holds at most the two boards.
            EXPECT_LE(bus.open_handles(), open_before + THREADS);
            bus.clear_faults();
            for (const std::string &call : bus.trace()) {
                EXPECT_EQ(call.find("read"), std::string::npos) << "a discovery reads no port";
            }
            bus.stop_recording();
        }
    });
    run_concurrent_discoveries(THREADS / 2, 500);
    done.store(true);
    changer.join();
    EXPECT_EQ(bus.open_handles(), open_before);
    EXPECT_EQ(bus.failed_closes(), 0U);
    EXPECT_EQ(zelk_available_boards(), 2);
}

} // namespace
