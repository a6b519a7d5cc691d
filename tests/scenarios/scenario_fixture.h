/* SPDX-License-Identifier: MIT */
// The fixture of the scenarios: the zelk core loaded over a simulated bus of the test's own (the
// default bus unless the test builds another), the core's tick count and the boards' gates on
// the bus's virtual clock, so every scenario is exact and never waits. Every scenario ends with
// the library unloaded, and checks that nothing strayed outside a board's window and every
// handle was closed once.
#ifndef ZELK_TESTS_SCENARIO_FIXTURE_H
#define ZELK_TESTS_SCENARIO_FIXTURE_H

#include "registry/board_table.h"
#include "registry/loader_notification.h"
#include "testbed/bus.h"
#include "zelk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

class scenario : public ::testing::Test {
protected:
    static constexpr uint32_t START_TICKS = 100000;

    void SetUp() override { bus.use_virtual_clock(START_TICKS); }

    void TearDown() override {
        if (loaded) {
            unload();
        }
        EXPECT_EQ(bus.stray_accesses(ZELK_SIM_STRAY_ANY), 0U);
        EXPECT_EQ(bus.failed_closes(), 0U);
    }

    // Builds the bus `description` describes in place of the one there, on the virtual clock.
    void rebuild(const std::string &description) {
        bus.load(description);
        bus.use_virtual_clock(START_TICKS);
    }

    // The library as a process's loader brings it in: the table all zeros, then process attach.
    void load() {
        std::memset(board_table, 0, sizeof board_table);
        board_count = 0;
        ASSERT_EQ(handle_loader_notification(LOADER_PROCESS_ATTACH), 1);
        loaded = true;
    }

    void unload() {
        ASSERT_EQ(handle_loader_notification(LOADER_PROCESS_DETACH), 1);
        loaded = false;
        EXPECT_EQ(bus.open_handles(), 0);
    }

    // Configures the channel with a value and extras every mode admits.
    static void configure(int32_t board, int32_t channel, int32_t mode, int32_t mode_param) {
        ASSERT_EQ(zelk_configure_channel(board, channel, mode, mode_param, 1.0F, 0.0F, 0.0F), 1)
            << board << "/" << channel;
    }

    zelk_sim::bus bus;
    const zelk_sim::attachment attached{bus};
    bool loaded = false;
};

#endif
