// SPDX-License-Identifier: MIT
#include "testbed_bus.h"

#include <algorithm>

namespace zelk_sim {

namespace {

// The positions of `size` that `wanted` selects: every one for EVERY; nothing when it names a
// position beyond.
std::optional<std::vector<size_t>> positions(int32_t wanted, size_t size) {
    if (wanted != EVERY && (wanted < 0 || static_cast<size_t>(wanted) >= size)) {
        return std::nullopt;
    }
    std::vector<size_t> selected;
    for (size_t position = 0; position < size; ++position) {
        if (wanted == EVERY || static_cast<size_t>(wanted) == position) {
            selected.push_back(position);
        }
    }
    return selected;
}

std::string at_line(int line, const std::string &misfit) {
    return "line " + std::to_string(line) + ": " + misfit;
}

bool hand_back(testbed_bus &bus, const hand_back_entry &entry, std::string &error) {
    const auto devices = positions(entry.index, bus.hand_backs.size());
    if (!devices) {
        error = at_line(entry.line, device_misfit(bus.simulated, entry.index));
        return false;
    }
    for (const size_t device : *devices) {
        bus.hand_backs[device] = entry.hand_back;
    }
    return true;
}

bool script_port(testbed_bus &bus, const port_entry &entry, std::string &error) {
    const auto boards = positions(entry.board, bus.port_scripts.size());
    const auto channels = positions(entry.channel, CHANNELS_PER_BOARD);
    const auto offsets = positions(entry.offset, REGISTERS_PER_CHANNEL);
    if (!boards || !channels || !offsets) {
        error = at_line(entry.line, board_misfit(bus.simulated, entry.board));
        return false;
    }
    for (const size_t board : *boards) {
        for (const size_t channel : *channels) {
            for (const size_t offset : *offsets) {
                bus.port_scripts[board][channel][offset] = scripted_bytes(entry.bytes);
            }
        }
    }
    bus.ports_scripted = true;
    return true;
}

bool script_register(testbed_bus &bus, const register_entry &entry, std::string &error) {
    const auto devices = positions(entry.index, bus.scripted_registers.size());
    if (!devices) {
        error = at_line(entry.line, device_misfit(bus.simulated, entry.index));
        return false;
    }
    for (const size_t device : *devices) {
        auto &registers = bus.scripted_registers[device];
        registers.erase(
            std::remove_if(registers.begin(), registers.end(),
                           [&](const auto &kept) { return kept.first == entry.offset; }),
            registers.end());
        registers.emplace_back(entry.offset, entry.value);
    }
    return true;
}

// The test bed's own statements applied to the bus as it is, each kind in the order written.
bool apply_own_statements(testbed_bus &bus, const testbed_description &description,
                          std::string &error) {
    for (const call_fault_entry &entry : description.call_faults) {
        bus.failing_call[static_cast<size_t>(entry.call)] = entry.failure;
    }
    if (description.counted_devices) {
        bus.counted_devices = description.counted_devices;
    }
    for (const hand_back_entry &entry : description.hand_backs) {
        if (!hand_back(bus, entry, error)) {
            return false;
        }
    }
    for (const port_entry &entry : description.ports) {
        if (!script_port(bus, entry, error)) {
            return false;
        }
    }
    for (const register_entry &entry : description.registers) {
        if (!script_register(bus, entry, error)) {
            return false;
        }
    }
    bus.quirks |= description.quirks;
    if (description.first_handle) {
        bus.simulated.next_handle = *description.first_handle;
    }
    if (description.clock.virtual_start) {
        bus.clock.use_virtual(*description.clock.virtual_start);
    }
    if (description.clock.steps) {
        bus.tick_steps = *description.clock.steps;
        bus.next_tick_step = 0;
    }
    return true;
}

// The test bed's part of the bus, fresh and sized to the simulated bus's devices and boards.
void reset_own_part(testbed_bus &bus) {
    bus.clock = sim_clock{};
    bus.access_time_ns = 0;
    bus.tick_steps.clear();
    bus.next_tick_step = 0;
    bus.failing_call = {};
    bus.calls = {};
    bus.counted_devices.reset();
    bus.quirks = 0;
    bus.hand_backs.assign(bus.simulated.devices.size(), std::nullopt);
    bus.port_scripts.assign(bus.simulated.boards.size(), board_scripts{});
    bus.ports_scripted = false;
    bus.scripted_registers.assign(bus.simulated.devices.size(), {});
}

} // namespace

bool build_testbed_bus(testbed_bus &bus, const testbed_description &description,
                       std::string &error) {
    const bool built = build_bus(bus.simulated, description.bus, error);
    reset_own_part(bus);
    if (built && apply_own_statements(bus, description, error)) {
        return true;
    }
    std::string unused;
    (void)build_bus(bus.simulated, bus_description{}, unused);
    reset_own_part(bus);
    return false;
}

bool load_testbed_text(testbed_bus &bus, const std::string &text, std::string &error) {
    const std::optional<testbed_description> description = parse_testbed_description(text, error);
    if (description) {
        return build_testbed_bus(bus, *description, error);
    }
    std::string unused;
    (void)build_testbed_bus(bus, testbed_description{}, unused);
    return false;
}

bool apply_testbed_text(testbed_bus &bus, const std::string &text, std::string &error) {
    const std::optional<testbed_description> description = parse_testbed_description(text, error);
    if (!description) {
        return false;
    }
    if (!description->bus.devices.empty()) {
        error = "a running bus takes no statement of a device (boards, board, bridge, device, pci)";
        return false;
    }
    return apply_statements(bus.simulated, description->bus, error) &&
           apply_own_statements(bus, *description, error);
}

void clear_testbed_faults(testbed_bus &bus) {
    clear_faults(bus.simulated);
    bus.failing_call = {};
    bus.counted_devices.reset();
    bus.quirks = 0;
    std::fill(bus.hand_backs.begin(), bus.hand_backs.end(), std::nullopt);
    std::fill(bus.port_scripts.begin(), bus.port_scripts.end(), board_scripts{});
    bus.ports_scripted = false;
    for (auto &registers : bus.scripted_registers) {
        registers.clear();
    }
}

void clear_testbed_counters(testbed_bus &bus) {
    clear_counters(bus.simulated);
    bus.calls = {};
}

std::optional<sdk_status> count_call(testbed_bus &bus, sdk_call call) {
    const auto kind = static_cast<size_t>(call);
    ++bus.calls[kind];
    return fails_now(bus.failing_call[kind]);
}

std::optional<uint32_t> scripted_register(const testbed_bus &bus, int32_t index, uint32_t offset) {
    for (const auto &[scripted_offset, value] :
         bus.scripted_registers[static_cast<size_t>(index)]) {
        if (scripted_offset == offset) {
            return value;
        }
    }
    return std::nullopt;
}

void record_call(testbed_bus &bus, const call_record &call) {
    if (bus.recording) {
        bus.record.push_back(call);
    }
}

} // namespace zelk_sim
