/* SPDX-License-Identifier: MIT */
// The fixture every unit test starts from: the library as just loaded into a process (its
// table all zeros) over a fresh fake bus.
#ifndef ZELK_TESTS_LIBRARY_FIXTURE_H
#define ZELK_TESTS_LIBRARY_FIXTURE_H

#include "fake_sdk.h"
#include "registry/board_table.h"

#include <gtest/gtest.h>

#include <cstring>

class library_test : public ::testing::Test {
protected:
    void SetUp() override {
        fake::reset();
        std::memset(board_table, 0, sizeof board_table);
        board_count = 0;
    }

    // Puts `boards` counter boards on the bus at I/O bases 0x1000, 0x1100, ... (SDK index
    // order), discovers them, and forgets the discovery's calls. Board b of the table is the
    // one at SDK index boards - 1 - b.
    static void discover(int boards) {
        for (int index = 0; index < boards; ++index) {
            fake::bus().devices.push_back(fake::counter_board(
                static_cast<uint32_t>(index), static_cast<uint16_t>(0x1000 + 0x100 * index)));
        }
        ASSERT_EQ(zelk_available_boards(), boards);
        fake::clear_calls();
    }
};

#endif
