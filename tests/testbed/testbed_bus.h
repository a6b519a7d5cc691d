/* SPDX-License-Identifier: MIT */
// A simulated bus as the test bed runs it: the simulator's bus (providers/simulator) on a clock
// the test sets, with what makes it answer as an unkind SDK would, the call-indexed faults,
// lies, quirks and scripted answers, and the record of every call. The test bed's six
// operations (testbed_operations.cpp) wrap the simulator's with these.
#ifndef ZELK_TESTBED_BUS_H
#define ZELK_TESTBED_BUS_H

#include "call_record.h"
#include "scripted_answers.h"
#include "sim_clock.h"
#include "simulator/simulated_bus.h"
#include "testbed_statements.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelk_sim {

// The scripts of one board's registers, by channel and offset.
using board_scripts =
    std::array<std::array<scripted_bytes, REGISTERS_PER_CHANNEL>, CHANNELS_PER_BOARD>;

struct testbed_bus {
    testbed_bus() { simulated.clock = &clock; }
    testbed_bus(const testbed_bus &) = delete;
    testbed_bus &operator=(const testbed_bus &) = delete;

    simulated_bus simulated; // its mutex guards all of this bus

    sim_clock clock;
    uint32_t access_time_ns = 0; // each port access moves the virtual clock on by this much
    // Each tick read moves the virtual clock on by the next of these steps in turn, in ms,
    // after answering: a clock that a waiting loop sees move without anyone advancing it.
    std::vector<uint32_t> tick_steps;
    size_t next_tick_step = 0;

    std::array<std::optional<injected_failure>, SDK_CALL_KINDS> failing_call; // `fault call`
    std::array<uint64_t, SDK_CALL_KINDS> calls{}; // of each operation, since built or cleared
    std::optional<uint32_t> counted_devices;      // what the counting search answers when it lies
    std::vector<std::optional<index_hand_back>> hand_backs; // by SDK index asked
    uint8_t quirks = 0;                                     // sdk_quirk bits

    std::vector<board_scripts> port_scripts; // by board
    bool ports_scripted = false;             // any of them holds bytes
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> scripted_registers; // by device

    bool recording = false;
    std::vector<call_record> record;
};

// Replaces everything but the handle sequence and the record with a fresh bus as `description`
// says, on the real clock. A statement naming a device, board or channel that does not exist
// fails the build: the bus is left empty and `error` says which line.
bool build_testbed_bus(testbed_bus &bus, const testbed_description &description,
                       std::string &error);

// The bus a text of the test bed's dialect describes; on an error the bus is left empty.
bool load_testbed_text(testbed_bus &bus, const std::string &text, std::string &error);

// Every statement but those of devices, applied to the bus as it runs; false at the first that
// names something the bus lacks (those before it stay applied), or for a text with a device.
bool apply_testbed_text(testbed_bus &bus, const std::string &text, std::string &error);

// Takes every fault, quirk and scripted answer away.
void clear_testbed_faults(testbed_bus &bus);

// Sets the counters to zero, the calls of each operation among them.
void clear_testbed_counters(testbed_bus &bus);

// Counts a call of the operation; the status it fails with when it is one a `fault call` makes
// fail.
std::optional<sdk_status> count_call(testbed_bus &bus, sdk_call call);

// The value a `register` statement scripted for the device's register, if any.
std::optional<uint32_t> scripted_register(const testbed_bus &bus, int32_t index, uint32_t offset);

// Adds a call to the record, when the bus is recording.
void record_call(testbed_bus &bus, const call_record &call);

} // namespace zelk_sim

#endif
