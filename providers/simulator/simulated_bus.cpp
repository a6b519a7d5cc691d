// SPDX-License-Identifier: MIT
#include "simulated_bus.h"

#include "sim_control.h"
#include "user_statements.h"

#include <algorithm>

namespace zelk_sim {

namespace {

constexpr uint32_t SLOTS_PER_BUS = 32;
constexpr uint32_t FIRST_BUS = 1;
constexpr uint32_t OTHER_DEVICE_SUBSYSTEM_ID = 0x0001;
constexpr int32_t HIGHEST_CONFIG_OFFSET = 0xFF;
constexpr int32_t HIGHEST_CHANNEL_OFFSET = 3;

uint32_t subsystem_register(uint32_t subsystem_id, uint32_t subsystem_vendor_id) {
    return subsystem_id << SUBSYSTEM_ID_SHIFT | subsystem_vendor_id;
}

pci_device device_of(const device_entry &entry) {
    pci_device device;
    switch (entry.kind) {
    case device_kind::board:
    case device_kind::bridge: {
        const uint32_t subsystem_id =
            entry.kind == device_kind::board ? BOARD_SUBSYSTEM_ID : entry.subsystem_id;
        device.vendor_id = BRIDGE_VENDOR_ID;
        device.device_id = BRIDGE_DEVICE_ID;
        device.subsystem_register = subsystem_register(subsystem_id, BRIDGE_VENDOR_ID);
        device.bar2_register = entry.io_base ? (*entry.io_base | BAR_IO_SPACE_BIT) : 0;
        break;
    }
    case device_kind::other:
        device.vendor_id = entry.vendor_id;
        device.device_id = entry.device_id;
        device.subsystem_register = subsystem_register(OTHER_DEVICE_SUBSYSTEM_ID, entry.vendor_id);
        break;
    case device_kind::pci:
        device.vendor_id = entry.vendor_id;
        device.device_id = entry.device_id;
        device.subsystem_register = entry.subsystem_register;
        device.bar2_register = entry.bar2_register;
        break;
    }
    return device;
}

int32_t board_total(const bus_description &description) {
    int32_t boards = 0;
    for (const device_entry &entry : description.devices) {
        boards += board_window(entry) ? 1 : 0;
    }
    return boards;
}

// Devices in the order written; boards numbered from the last one listed to the first.
void place_devices(simulated_bus &bus, const bus_description &description) {
    const int32_t boards = board_total(description);
    bus.boards.resize(static_cast<size_t>(boards));
    int32_t next_board = boards - 1;
    for (const device_entry &entry : description.devices) {
        pci_device device = device_of(entry);
        const auto index = static_cast<uint32_t>(bus.devices.size());
        device.bus_number = FIRST_BUS + index / SLOTS_PER_BUS;
        device.slot_number = index % SLOTS_PER_BUS;
        if (const std::optional<uint16_t> window = board_window(entry)) {
            const int32_t board = next_board--;
            device.board = board;
            counter_board &counter = bus.boards[static_cast<size_t>(board)];
            counter.io_base = *window;
            counter.device_index = static_cast<int32_t>(index);
            for (size_t channel = 0; channel < counter.channels.size(); ++channel) {
                counter.channels[channel].rate =
                    entry.rates ? (*entry.rates)[channel]
                                : default_rate(board, static_cast<int32_t>(channel));
            }
        }
        bus.devices.push_back(device);
    }
}

bool in_range(int32_t wanted, size_t size) {
    return wanted == EVERY || (wanted >= 0 && static_cast<size_t>(wanted) < size);
}

bool selected(int32_t wanted, size_t position) {
    return wanted == EVERY || static_cast<size_t>(wanted) == position;
}

template <typename Change>
bool change_devices(simulated_bus &bus, int32_t index, Change change) {
    if (!in_range(index, bus.devices.size())) {
        return false;
    }
    for (size_t position = 0; position < bus.devices.size(); ++position) {
        if (selected(index, position)) {
            change(bus.devices[position]);
        }
    }
    return true;
}

template <typename Change>
bool change_channels(simulated_bus &bus, int32_t board, int32_t channel, Change change) {
    if (!in_range(board, bus.boards.size()) ||
        !in_range(channel, static_cast<size_t>(CHANNELS_PER_BOARD))) {
        return false;
    }
    for (size_t board_position = 0; board_position < bus.boards.size(); ++board_position) {
        for (size_t channel_position = 0; channel_position < CHANNELS_PER_BOARD;
             ++channel_position) {
            if (selected(board, board_position) && selected(channel, channel_position)) {
                change(bus.boards[board_position].channels[channel_position]);
            }
        }
    }
    return true;
}

void set_config_read_fault(pci_device &device, int32_t offset, const injected_failure &failure) {
    if (offset == EVERY) {
        device.failing_every_config_read = failure;
        device.failing_config_offsets.clear();
        return;
    }
    const auto key = static_cast<uint32_t>(offset);
    auto &faults = device.failing_config_offsets;
    faults.erase(std::remove_if(faults.begin(), faults.end(),
                                [&](const auto &entry) { return entry.first == key; }),
                 faults.end());
    faults.emplace_back(key, failure);
}

bool set_port_read_fault(simulated_bus &bus, const fault_entry &fault) {
    if (fault.third != EVERY && (fault.third < 0 || fault.third > HIGHEST_CHANNEL_OFFSET)) {
        return false;
    }
    return change_channels(bus, fault.first, fault.second, [&](counter_channel &channel) {
        for (size_t offset = 0; offset < channel.failing_reads.size(); ++offset) {
            if (selected(fault.third, offset)) {
                channel.failing_reads[offset] = fault.failure;
            }
        }
    });
}

// Why a fault of a text does not fit the bus it describes.
std::string misfit(const simulated_bus &bus, const fault_entry &fault) {
    switch (fault.kind) {
    case fault_kind::index_search:
    case fault_kind::config_read:
    case fault_kind::open:
    case fault_kind::busy:
        return device_misfit(bus, fault.first);
    default:
        return board_misfit(bus, fault.first);
    }
}

// Injects one fault; false, changing nothing, when it names a device, board, channel or offset
// that does not exist.
bool apply_fault(simulated_bus &bus, const fault_entry &fault) {
    switch (fault.kind) {
    case fault_kind::count_search:
        bus.failing_count_search = fault.failure;
        return true;
    case fault_kind::index_search:
        return change_devices(bus, fault.first, [&](pci_device &device) {
            device.failing_index_search = fault.failure;
        });
    case fault_kind::config_read:
        if (fault.second != EVERY && (fault.second < 0 || fault.second > HIGHEST_CONFIG_OFFSET)) {
            return false;
        }
        return change_devices(bus, fault.first, [&](pci_device &device) {
            set_config_read_fault(device, fault.second, fault.failure);
        });
    case fault_kind::open:
        return change_devices(bus, fault.first,
                              [&](pci_device &device) { device.failing_open = fault.failure; });
    case fault_kind::busy:
        return change_devices(bus, fault.first,
                              [&](pci_device &device) { device.busy = fault.failure; });
    case fault_kind::port_read:
        return set_port_read_fault(bus, fault);
    case fault_kind::port_write:
        return change_channels(bus, fault.first, fault.second, [&](counter_channel &channel) {
            channel.failing_writes = fault.failure;
        });
    case fault_kind::ready_stuck:
        return change_channels(bus, fault.first, fault.second, [&](counter_channel &channel) {
            channel.ready =
                fault.stuck_set ? ready_override::stuck_set : ready_override::stuck_clear;
        });
    case fault_kind::restless:
        return change_channels(bus, fault.first, fault.second, [&](counter_channel &channel) {
            channel.restless = true;
            channel.restless_moves = 0;
        });
    }
    return false;
}

} // namespace

std::string device_misfit(const simulated_bus &bus, int32_t index) {
    return "device index " + std::to_string(index) + " does not exist (the bus has " +
           std::to_string(bus.devices.size()) + " devices)";
}

std::string board_misfit(const simulated_bus &bus, int32_t board) {
    return "board " + std::to_string(board) + " does not exist (the bus has " +
           std::to_string(bus.boards.size()) + " boards)";
}

void clear_faults(simulated_bus &bus) {
    bus.failing_count_search.reset();
    for (pci_device &device : bus.devices) {
        device.failing_index_search.reset();
        device.failing_open.reset();
        device.busy.reset();
        device.failing_every_config_read.reset();
        device.failing_config_offsets.clear();
    }
    for (counter_board &board : bus.boards) {
        for (counter_channel &channel : board.channels) {
            channel.failing_reads = {};
            channel.failing_writes.reset();
            channel.ready = ready_override::follows_gate;
            channel.restless = false;
        }
    }
}

bool apply_statements(simulated_bus &bus, const bus_description &description, std::string &error) {
    for (const fault_entry &fault : description.faults) {
        if (!apply_fault(bus, fault)) {
            error = "line " + std::to_string(fault.line) + ": " + misfit(bus, fault);
            return false;
        }
    }
    uint32_t seed = 0; // each channel that wanders takes its own way
    for (const motion_entry &entry : description.motions) {
        if (!change_channels(bus, entry.board, entry.channel, [&](counter_channel &channel) {
                channel.motion = entry.motion;
                channel.motion.seed = seed++;
            })) {
            error = "line " + std::to_string(entry.line) + ": " + board_misfit(bus, entry.board);
            return false;
        }
    }
    return true;
}

bool build_bus(simulated_bus &bus, const bus_description &description, std::string &error) {
    bus.devices.clear();
    bus.boards.clear();
    bus.failing_count_search.reset();
    bus.handles.clear();
    bus.counters = bus_counters{};
    place_devices(bus, description);
    if (!apply_statements(bus, description, error)) {
        bus.devices.clear();
        bus.boards.clear();
        bus.failing_count_search.reset();
        return false;
    }
    return true;
}

bool load_text(simulated_bus &bus, const std::string &text, std::string &error) {
    std::optional<bus_description> description = parse_bus_description(text, error);
    if (description && build_bus(bus, *description, error)) {
        return true;
    }
    std::string unused;
    (void)build_bus(bus, bus_description{}, unused);
    return false;
}

bool apply_text(simulated_bus &bus, const std::string &text, std::string &error) {
    std::optional<bus_description> description = parse_bus_description(text, error);
    if (!description) {
        return false;
    }
    if (!description->devices.empty()) {
        error = "a running bus takes fault and rate statements only";
        return false;
    }
    return apply_statements(bus, *description, error);
}

const counter_channel *channel_at(const simulated_bus &bus, int32_t board, int32_t channel) {
    if (board < 0 || static_cast<size_t>(board) >= bus.boards.size() || channel < 0 ||
        channel >= CHANNELS_PER_BOARD) {
        return nullptr;
    }
    return &bus.boards[static_cast<size_t>(board)].channels[static_cast<size_t>(channel)];
}

bool set_input_rate(simulated_bus &bus, int32_t board, int32_t channel,
                    uint32_t pulses_per_second) {
    if (pulses_per_second > MAX_RATE || !in_range(board, bus.boards.size()) ||
        !in_range(channel, static_cast<size_t>(CHANNELS_PER_BOARD))) {
        return false;
    }
    const int64_t now = now_ns(bus);
    return change_channels(bus, board, channel, [&](counter_channel &changed) {
        change_rate(changed, pulses_per_second, now);
    });
}

void clear_counters(simulated_bus &bus) {
    bus.counters = bus_counters{};
}

uint64_t stray_count(const simulated_bus &bus, int32_t kind) {
    if (kind == ZELK_SIM_STRAY_ANY) {
        return bus.counters.stray[stray_handle_not_open] + bus.counters.stray[stray_access_size] +
               bus.counters.stray[stray_outside_window];
    }
    if (kind < ZELK_SIM_STRAY_HANDLE_NOT_OPEN || kind > ZELK_SIM_STRAY_OUTSIDE_WINDOW) {
        return 0;
    }
    return bus.counters.stray[static_cast<size_t>(kind)];
}

} // namespace zelk_sim
