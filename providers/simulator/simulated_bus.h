/* SPDX-License-Identifier: MIT */
// The simulated PCI bus as the six SDK operations see it: its devices and boards, the open
// handles, the injected faults, the clock, the counters of what callers did and, when asked,
// the record of every call. Programs reach it through bus.h; this is the state behind it.
#ifndef ZELK_SIM_SIMULATED_BUS_H
#define ZELK_SIM_SIMULATED_BUS_H

#include "bus_description.h"
#include "call_record.h"
#include "counter_channel.h"
#include "sdk/bridge_sdk.h"
#include "sim_clock.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelk_sim {

struct pci_device {
    uint32_t vendor_id = 0;
    uint32_t device_id = 0;
    uint32_t bus_number = 0;
    uint32_t slot_number = 0;
    uint32_t subsystem_register = 0; // 0x2C: subsystem ID << 16 | subsystem vendor ID
    uint32_t bar2_register = 0;      // 0x18
    int32_t board = -1;              // the counter board it is, or -1

    // Faults: the status a failing operation answers, and which calls fail; none while it
    // succeeds.
    std::optional<injected_failure> failing_index_search;
    std::optional<injected_failure> failing_open;
    bool busy = false; // held by another program: opens fail
    std::optional<injected_failure> failing_every_config_read;
    std::vector<std::pair<uint32_t, injected_failure>> failing_config_offsets; // by offset

    // Scripted answers.
    std::optional<index_hand_back> handed_back_index; // left in the index of a search for it
    std::vector<std::pair<uint32_t, uint32_t>> scripted_registers; // offset, value read
};

struct counter_board {
    uint16_t io_base = 0;
    int32_t device_index = 0;
    std::array<counter_channel, CHANNELS_PER_BOARD> channels{};
};

struct open_handle {
    sdk_handle handle = 0;
    int32_t device_index = 0;
};

enum stray_kind { stray_handle_not_open = 1, stray_access_size, stray_outside_window };

struct bus_counters {
    std::array<uint64_t, SDK_CALL_KINDS> calls{}; // of each SDK operation, since the build
    uint64_t port_reads = 0;
    uint64_t port_writes = 0;
    uint64_t failed_closes = 0;
    std::array<uint64_t, 4> stray{}; // indexed by stray_kind
};

struct simulated_bus {
    std::vector<pci_device> devices; // SDK index order
    std::vector<counter_board> boards;
    std::optional<injected_failure> failing_count_search;
    std::optional<uint32_t> counted_devices; // what the counting search answers when it lies
    std::vector<open_handle> handles;
    sdk_handle next_handle = 0x00010001; // never reused, not even across a rebuild
    bus_counters counters;
    sim_clock clock;
    uint32_t access_time_ns = 0;
    std::string config_error;
    std::array<std::optional<injected_failure>, SDK_CALL_KINDS> failing_call; // `fault call`
    uint8_t quirks = 0;                                                       // sdk_quirk bits
    // Each tick read moves the virtual clock on by the next of these steps in turn, in ms,
    // after answering: a clock that a waiting loop sees move without anyone advancing it.
    std::vector<uint32_t> tick_steps;
    size_t next_tick_step = 0;

    bool recording = false;
    std::vector<call_record> record;

    // Held by every SDK operation and every use of the bus object for its whole call: a program
    // that calls from several threads gets its calls one after the other, never a bus changed
    // under a call. Recursive, since the bus object's functions call one another.
    std::recursive_mutex mutex;
};

// Counts a call of the operation; the status it fails with when it is one a `fault call`
// makes fail.
inline std::optional<sdk_status> count_call(simulated_bus &bus, sdk_call call) {
    const auto kind = static_cast<size_t>(call);
    ++bus.counters.calls[kind];
    return fails_now(bus.failing_call[kind]);
}

// Adds a call to the record, when the bus is recording.
void record_call(simulated_bus &bus, const call_record &call);

// Replaces devices, boards, faults, scripted answers, handles, counters and clock settings with
// a fresh bus as `description` says; the handle sequence goes on. A statement naming a device,
// board or channel that does not exist fails the build: the bus is left empty and `error` says
// which line.
bool build_bus(simulated_bus &bus, const bus_description &description, std::string &error);

// Applies the faults, rate motions and scripted answers of `description` to the bus as it is,
// each kind in the order written; its devices are not looked at. false at the first that names
// something the bus lacks, `error` saying which line; those before it stay applied.
bool apply_statements(simulated_bus &bus, const bus_description &description, std::string &error);

// The bus a configuration text describes, as build_bus builds it; on an error the bus is left
// empty (no devices) and `error` says which line.
bool load_text(simulated_bus &bus, const std::string &text, std::string &error);

// The fault and rate statements of `text` applied to the running bus (apply_statements); a text
// that declares a device is refused whole.
bool apply_text(simulated_bus &bus, const std::string &text, std::string &error);

// A channel of the bus; nullptr for no such board or channel.
const counter_channel *channel_at(const simulated_bus &bus, int32_t board, int32_t channel);

// Injects or removes one fault; false, changing nothing, when it names a device, board,
// channel, offset or setting that does not exist.
bool apply_fault(simulated_bus &bus, const fault_entry &fault);

// Takes every fault and scripted answer away: the bus answers as the hardware it simulates.
void clear_faults(simulated_bus &bus);

// Sets the input rate of a channel, or of every one where board or channel is EVERY; a rate
// statement's motion no longer holds for it. false, changing nothing, for no such channel or a
// rate above MAX_RATE.
bool set_input_rate(simulated_bus &bus, int32_t board, int32_t channel, uint32_t pulses_per_second);

// Sets the counters of what callers did to zero; an N-th-call fault still counts its calls from
// when it was stated.
void clear_counters(simulated_bus &bus);

// Stray port accesses of one kind (ZELK_SIM_STRAY_*), or of every kind.
uint64_t stray_count(const simulated_bus &bus, int32_t kind);

} // namespace zelk_sim

#endif
