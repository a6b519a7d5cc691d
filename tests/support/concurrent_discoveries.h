// SPDX-License-Identifier: MIT
// Discoveries from several threads at once, over whichever provider the test links: each thread
// runs the library's discovery into arrays of its own and closes every board it opened, so the
// only state the threads share is the provider's.
#ifndef ZELK_TESTS_CONCURRENT_DISCOVERIES_H
#define ZELK_TESTS_CONCURRENT_DISCOVERIES_H

#include "registry/board_discovery.h"

#include <array>
#include <thread>
#include <vector>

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

#endif
