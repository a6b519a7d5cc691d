/* SPDX-License-Identifier: MIT */
// The fixture every unit test starts from: the library as just loaded into a process (its
// table all zeros) over a fresh simulated bus, attached to the six SDK operations and to the
// library's GetTickCount (the zelk_sim_clock library). The bus runs on its virtual clock, which
// moves only when the test sets it, and records every SDK call and tick read, so a test reads
// back the exact calls the library made.
#ifndef ZELK_TESTS_LIBRARY_FIXTURE_H
#define ZELK_TESTS_LIBRARY_FIXTURE_H

#include "registry/board_table.h"
#include "testbed/bus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A status other than SDK_SUCCESS, one above it: a library that took any status from success
// up for success would take this one too.
constexpr sdk_status FAILURE = SDK_SUCCESS + 1;

// The handle a fresh bus gives its first successful open; each one after it the next number.
constexpr sdk_handle FIRST_HANDLE = 0x00010001;

class library_test : public ::testing::Test {
protected:
    void SetUp() override {
        use_bus("");
        std::memset(board_table, 0, sizeof board_table);
        board_count = 0;
    }

    // Replaces the bus with a fresh one as `description` (the simulator's text language)
    // describes it: attached, on the virtual clock at tick 0, recording.
    void use_bus(const std::string &description) {
        attached_.reset();
        bus_ = std::make_unique<zelk_sim::bus>(description);
        attached_ = std::make_unique<zelk_sim::attachment>(*bus_);
        bus_->use_virtual_clock(0);
        bus_->start_recording();
    }

    zelk_sim::bus &bus() { return *bus_; }

    // Fault and scripted-answer statements on the bus as it is.
    void apply(const std::string &statements) { bus_->apply(statements); }

    // What the next tick read answers; the clock moves on only when set again or by its step.
    void set_ticks(uint32_t ticks) { bus_->use_virtual_clock(ticks); }

    std::vector<std::string> trace() const { return bus_->trace(); }
    std::vector<zelk_sim::call_record> calls() const { return bus_->recorded(); }
    std::vector<zelk_sim::call_record> calls_of(zelk_sim::call_kind kind) const {
        std::vector<zelk_sim::call_record> selected;
        for (const zelk_sim::call_record &call : bus_->recorded()) {
            if (call.kind == kind) {
                selected.push_back(call);
            }
        }
        return selected;
    }
    void clear_calls() { bus_->clear_record(); }

    // The handle the bus gave the recorded open of the device at bus 1, slot `slot` (SDK index
    // `slot` on a bus of at most 32 devices); 0 when it was not opened.
    sdk_handle opened_at(uint32_t slot) const {
        for (const zelk_sim::call_record &call : bus_->recorded()) {
            if (call.kind == zelk_sim::call_kind::open && call.status == SDK_SUCCESS &&
                call.location.bus_number == 1 && call.location.slot_number == slot) {
                return call.handle;
            }
        }
        return 0;
    }

    // Counter boards at I/O bases 0x1000, 0x1100, ... in SDK index order (index i at bus 1,
    // slot i), their inputs still, so that an unscripted count stays 0.
    static std::string boards(int count) {
        std::string text;
        for (int index = 0; index < count; ++index) {
            char line[32];
            std::snprintf(line, sizeof line, "board 0x%X 0 0 0 0\n", 0x1000 + 0x100 * index);
            text += line;
        }
        return text;
    }

    // A bus of `count` such boards, discovered, the discovery's calls forgotten. Board b of the
    // table is the one at SDK index count - 1 - b, opened with handle FIRST_HANDLE + b.
    void discover(int count) {
        use_bus(boards(count));
        ASSERT_EQ(zelk_available_boards(), count);
        clear_calls();
    }

private:
    std::unique_ptr<zelk_sim::bus> bus_;
    std::unique_ptr<zelk_sim::attachment> attached_; // detached before its bus goes
};

#endif
