/* SPDX-License-Identifier: MIT */
// The simulated PCI bus as the six SDK operations and the control API see it: its devices and
// boards, the open handles, the injected faults, the clock, and the counters of what callers
// did.
#ifndef ZELK_SIM_SIMULATED_BUS_H
#define ZELK_SIM_SIMULATED_BUS_H

#include "bus_description.h"
#include "counter_channel.h"
#include "sdk/bridge_sdk.h"
#include "sim_clock.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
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

    bool failing_index_search = false;
    bool failing_open = false;
    bool busy = false; // held by another program: opens fail
    bool failing_every_config_read = false;
    std::vector<uint32_t> failing_config_offsets;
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
    bool failing_count_search = false;
    std::vector<open_handle> handles;
    sdk_handle next_handle = 0x00010001; // never reused, not even across a rebuild
    bus_counters counters;
    sim_clock clock;
    uint32_t access_time_ns = 0;
    std::string config_error;
    std::array<uint64_t, SDK_CALL_KINDS> failing_call{}; // the call number that fails; 0: none
};

// Counts a call of the operation; true when it is the one an N-th-call fault makes fail.
bool count_call(simulated_bus &bus, sdk_call call);

// The one bus, built from the environment the first time it is used, and freed when the
// simulator is unloaded.
simulated_bus &the_bus();

// Held by every SDK operation and control function for its whole call: a program that calls
// from several threads gets its calls one after the other, never a bus changed under a call.
// Recursive, since control functions call one another.
std::unique_lock<std::recursive_mutex> lock_bus();

// Replaces devices, boards, faults, handles, counters and clock settings with a fresh bus as
// `description` says; the handle sequence goes on. A fault naming a device, board or channel
// that does not exist fails the build: the bus is left empty and `error` says which line.
bool build_bus(simulated_bus &bus, const bus_description &description, std::string &error);

// Injects or removes one fault; false, changing nothing, when it names a device, board,
// channel, offset or setting that does not exist.
bool apply_fault(simulated_bus &bus, const fault_entry &fault);

void clear_faults(simulated_bus &bus);

// Reads ZELK_SIM_BOARDS and ZELK_SIM_CONFIG and builds the bus from them; on an error prints
// one message to standard error and leaves the bus empty. Returns whether it was accepted.
bool build_bus_from_environment(simulated_bus &bus);

} // namespace zelk_sim

#endif
