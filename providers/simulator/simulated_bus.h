/* SPDX-License-Identifier: MIT */
// The simulated PCI bus as the six SDK operations see it: its devices and boards, the open
// handles, the faults stated to it and the counters of what callers did. The operations are in
// sdk_operations.h; this is the state behind them, and how statements change it.
#ifndef ZELK_SIM_SIMULATED_BUS_H
#define ZELK_SIM_SIMULATED_BUS_H

#include "bus_clock.h"
#include "bus_description.h"
#include "counter_channel.h"
#include "sdk/bridge_sdk.h"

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
    std::optional<injected_failure> busy; // held by another program: opens fail
    std::optional<injected_failure> failing_every_config_read;
    std::vector<std::pair<uint32_t, injected_failure>> failing_config_offsets; // by offset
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
    uint64_t port_reads = 0;
    uint64_t port_writes = 0;
    uint64_t failed_closes = 0;
    std::array<uint64_t, 4> stray{}; // indexed by stray_kind
};

struct simulated_bus {
    std::vector<pci_device> devices; // SDK index order
    std::vector<counter_board> boards;
    std::optional<injected_failure> failing_count_search;
    std::vector<open_handle> handles;
    sdk_handle next_handle = 0x00010001; // never reused, not even across a rebuild
    bus_counters counters;
    const bus_clock *clock = nullptr; // none: the monotonic clock

    // Held by every SDK operation and every control of the bus for its whole call: a program
    // that calls from several threads gets its calls one after the other, never a bus changed
    // under a call. Recursive, since the controls call one another.
    std::recursive_mutex mutex;
};

// Now on the bus's timeline, in nanoseconds.
inline int64_t now_ns(const simulated_bus &bus) {
    return bus.clock != nullptr ? bus.clock->now_ns() : monotonic_ns();
}

// Replaces devices, boards, faults, handles and counters with a fresh bus as `description`
// says; the handle sequence and the clock go on. A statement naming a device, board or channel
// that does not exist fails the build: the bus is left empty and `error` says which line.
bool build_bus(simulated_bus &bus, const bus_description &description, std::string &error);

// Applies the faults and rate motions of `description` to the bus as it is, each kind in the
// order written; its devices are not looked at. false at the first that names something the bus
// lacks, `error` saying which line; those before it stay applied.
bool apply_statements(simulated_bus &bus, const bus_description &description, std::string &error);

// The bus a text of the user's dialect describes, as build_bus builds it; on an error the bus
// is left empty (no devices) and `error` says which line.
bool load_text(simulated_bus &bus, const std::string &text, std::string &error);

// The fault and rate statements of `text` applied to the running bus (apply_statements); a text
// that declares a device is refused whole.
bool apply_text(simulated_bus &bus, const std::string &text, std::string &error);

// Why a statement names what the bus lacks: "device index 3 does not exist (the bus has 2
// devices)", "board 2 does not exist (the bus has 2 boards)".
std::string device_misfit(const simulated_bus &bus, int32_t index);
std::string board_misfit(const simulated_bus &bus, int32_t board);

// A channel of the bus; nullptr for no such board or channel.
const counter_channel *channel_at(const simulated_bus &bus, int32_t board, int32_t channel);

// Takes every fault away: the bus answers as the hardware it simulates.
void clear_faults(simulated_bus &bus);

// Sets the input rate of a channel, or of every one where board or channel is EVERY; a rate
// statement's motion no longer holds for it. false, changing nothing, for no such channel or a
// rate above MAX_RATE.
bool set_input_rate(simulated_bus &bus, int32_t board, int32_t channel, uint32_t pulses_per_second);

// Sets the counters of what callers did to zero; a fault that fails some calls only goes on
// counting its calls from when it was stated.
void clear_counters(simulated_bus &bus);

// Stray port accesses of one kind (ZELK_SIM_STRAY_*), or of every kind.
uint64_t stray_count(const simulated_bus &bus, int32_t kind);

} // namespace zelk_sim

#endif
