// SPDX-License-Identifier: MIT
// Discoveries from several threads at once, over whichever provider the test links.
#ifndef ZELK_TESTS_CONCURRENT_DISCOVERIES_H
#define ZELK_TESTS_CONCURRENT_DISCOVERIES_H

#include "registry/board_discovery.h"
#include "zelk.h"

#include <array>
#include <thread>
#include <vector>

// Each thread runs the library's discovery into arrays of its own and closes every board it
// opened, so the only state the threads share is the provider's.
inline void run_concurrent_discoveries(int threads, int rounds) {
    std::vector<std::thread> workers;
    for (int thread = 0; thread < threads; ++thread) {
        workers.emplace_back([rounds] {
            for (int round = 0; round < rounds; ++round) {
                std::array<uint16_t, 2> io_bases{};
                std::array<sdk_handle, 2> handles{};
                std::array<board_location, 2> locations{};
                const uint32_t found =
                    discover_boards(io_bases.data(), handles.data(), locations.data(), 2);
                for (uint32_t board = 0; board < found; ++board) {
                    (void)PlxPciDeviceClose(handles[board]);
                }
            }
        });
    }
    for (std::thread &worker : workers) {
        worker.join();
    }
}

// How many discoveries answered each number of boards, 0 to ZELK_MAX_BOARDS.
using discovery_results = std::array<int, ZELK_MAX_BOARDS + 1>;

// Each thread calls zelk_available_boards `rounds` times, all on the library's one table, as a
// program that breaks the one-thread rule does.
inline discovery_results run_racing_discoveries(int threads, int rounds) {
    std::vector<discovery_results> results(static_cast<size_t>(threads), discovery_results{});
    std::vector<std::thread> workers;
    for (discovery_results &answered : results) {
        workers.emplace_back([rounds, &answered] {
            for (int round = 0; round < rounds; ++round) {
                const int32_t found = zelk_available_boards();
                ++answered.at(static_cast<size_t>(found));
            }
        });
    }
    for (std::thread &worker : workers) {
        worker.join();
    }
    discovery_results total{};
    for (const discovery_results &answered : results) {
        for (size_t boards = 0; boards < total.size(); ++boards) {
            total[boards] += answered[boards];
        }
    }
    return total;
}

// The results of `discoveries` discoveries that each found `boards` boards.
inline discovery_results all_found(int discoveries, int boards) {
    discovery_results expected{};
    expected.at(static_cast<size_t>(boards)) = discoveries;
    return expected;
}

#endif
