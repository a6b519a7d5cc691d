// SPDX-License-Identifier: MIT
#include "sdk_operations.h"

#include "sim_control.h"

#include <algorithm>

namespace zelk_sim {

namespace {

constexpr uint32_t CONFIG_SPACE_SIZE = 0x100;
constexpr uint32_t ABSENT_DEVICE_REGISTER = 0xFFFFFFFF; // what PCI reads where nothing answers
constexpr uint32_t PORTS_PER_CHANNEL = 4;

bool field_matches(uint32_t wanted, uint32_t actual) {
    return wanted == SDK_ANY || wanted == actual;
}

// Simulated devices carry no serial number, so only the empty text matches them.
bool matches(const pci_device &device, const device_location &location) {
    return field_matches(location.device_id, device.device_id) &&
           field_matches(location.vendor_id, device.vendor_id) &&
           field_matches(location.bus_number, device.bus_number) &&
           field_matches(location.slot_number, device.slot_number) &&
           location.serial_number[0] == '\0';
}

// The index of the n-th device matching `location`, or -1.
int32_t nth_match(const simulated_bus &bus, const device_location &location, uint32_t n) {
    uint32_t seen = 0;
    for (size_t index = 0; index < bus.devices.size(); ++index) {
        if (matches(bus.devices[index], location) && seen++ == n) {
            return static_cast<int32_t>(index);
        }
    }
    return -1;
}

uint32_t match_count(const simulated_bus &bus, const device_location &location) {
    return static_cast<uint32_t>(
        std::count_if(bus.devices.begin(), bus.devices.end(),
                      [&](const pci_device &device) { return matches(device, location); }));
}

uint32_t register_value(const pci_device &device, uint32_t offset) {
    switch (offset) {
    case IDENTITY_REGISTER:
        return device.device_id << 16U | device.vendor_id;
    case SUBSYSTEM_REGISTER:
        return device.subsystem_register;
    case BAR2_REGISTER:
        return device.bar2_register;
    default:
        return 0;
    }
}

// The status a read of the register answers: success, or an injected fault's.
sdk_status config_read_status(pci_device &device, uint32_t offset) {
    if (device.failing_every_config_read) {
        return fails_now(device.failing_every_config_read).value_or(SDK_SUCCESS);
    }
    for (auto &[failing_offset, failure] : device.failing_config_offsets) {
        if (failing_offset == offset) {
            return fails_now(failure).value_or(SDK_SUCCESS);
        }
    }
    return SDK_SUCCESS;
}

const open_handle *find_handle(const simulated_bus &bus, sdk_handle handle) {
    for (const open_handle &entry : bus.handles) {
        if (entry.handle == handle) {
            return &entry;
        }
    }
    return nullptr;
}

sdk_status stray(simulated_bus &bus, stray_kind kind, sdk_status status) {
    ++bus.counters.stray[kind];
    return status;
}

// The register a port access reaches, once the access has passed the port rules.
struct register_target {
    counter_channel *channel = nullptr;
    uint32_t offset = 0;
};

// The board an open handle names, its ports checked: the window's offset of `port`, or the kind
// of stray access it is.
struct window_access {
    int32_t board = -1;
    uint32_t window_offset = 0;
    stray_kind stray = stray_handle_not_open;
    sdk_status status = ZELK_SIM_STATUS_HANDLE_NOT_OPEN;
};

window_access access_of(const simulated_bus &bus, sdk_handle handle, uint32_t port,
                        uint32_t access_size) {
    window_access access;
    const open_handle *entry = find_handle(bus, handle);
    if (entry == nullptr) {
        return access;
    }
    if (access_size != SDK_ACCESS_8BIT) {
        access.stray = stray_access_size;
        access.status = ZELK_SIM_STATUS_ACCESS_SIZE;
        return access;
    }
    access.stray = stray_outside_window;
    access.status = ZELK_SIM_STATUS_OUTSIDE_WINDOW;
    const int32_t board = bus.devices[static_cast<size_t>(entry->device_index)].board;
    if (board < 0) {
        return access;
    }
    const counter_board &counter = bus.boards[static_cast<size_t>(board)];
    // A window at the top of port space holds fewer ports: none lies past 0xFFFF.
    if (port < counter.io_base || port >= counter.io_base + WINDOW_PORTS || port > HIGHEST_PORT) {
        return access;
    }
    access.board = board;
    access.window_offset = port - counter.io_base;
    access.status = SDK_SUCCESS;
    return access;
}

sdk_status reach_register(simulated_bus &bus, sdk_handle handle, uint32_t port,
                          uint32_t access_size, register_target &target) {
    const window_access access = access_of(bus, handle, port, access_size);
    if (access.status != SDK_SUCCESS) {
        return stray(bus, access.stray, access.status);
    }
    counter_board &counter = bus.boards[static_cast<size_t>(access.board)];
    target.channel = &counter.channels[access.window_offset / PORTS_PER_CHANNEL];
    target.offset = access.window_offset % PORTS_PER_CHANNEL;
    return SDK_SUCCESS;
}

// The per-index search for `request`.
sdk_status find_indexed_device(simulated_bus &bus, device_location *location, uint32_t *request) {
    // Faults belong to the index asked for, whatever device it would name.
    pci_device *asked = *request < bus.devices.size() ? &bus.devices[*request] : nullptr;
    const uint32_t wanted = *request;
    if (asked != nullptr) {
        if (const std::optional<sdk_status> failure = fails_now(asked->failing_index_search)) {
            return *failure;
        }
    }
    const int32_t index = nth_match(bus, *location, wanted);
    if (index < 0) {
        return ZELK_SIM_STATUS_NO_DEVICE;
    }
    const pci_device &device = bus.devices[static_cast<size_t>(index)];
    location->device_id = device.device_id;
    location->vendor_id = device.vendor_id;
    location->bus_number = device.bus_number;
    location->slot_number = device.slot_number;
    return SDK_SUCCESS;
}

} // namespace

sdk_status find_device(simulated_bus &bus, device_location *location, uint32_t *request) {
    if (location == nullptr || request == nullptr) {
        return ZELK_SIM_STATUS_BAD_ARGUMENT;
    }
    if (*request != SDK_COUNT_REQUEST) {
        return find_indexed_device(bus, location, request);
    }
    if (const std::optional<sdk_status> failure = fails_now(bus.failing_count_search)) {
        return *failure;
    }
    *request = match_count(bus, *location);
    return SDK_SUCCESS;
}

uint32_t read_config(simulated_bus &bus, uint32_t bus_number, uint32_t slot_number, uint32_t offset,
                     sdk_status &answer) {
    const int32_t index = device_index_at(bus, bus_number, slot_number);
    if (index < 0) {
        answer = ZELK_SIM_STATUS_NO_DEVICE;
        return ABSENT_DEVICE_REGISTER;
    }
    if (!config_offset_valid(offset)) {
        answer = ZELK_SIM_STATUS_BAD_ARGUMENT;
        return 0;
    }
    pci_device &device = bus.devices[static_cast<size_t>(index)];
    answer = config_read_status(device, offset);
    return register_value(device, offset);
}

sdk_status open_device(simulated_bus &bus, device_location *location, sdk_handle *handle) {
    if (location == nullptr || handle == nullptr) {
        return ZELK_SIM_STATUS_BAD_ARGUMENT;
    }
    const int32_t index = nth_match(bus, *location, 0);
    if (index < 0) {
        return ZELK_SIM_STATUS_NO_DEVICE;
    }
    if (const std::optional<sdk_status> failure =
            fails_now(bus.devices[static_cast<size_t>(index)].failing_open)) {
        return *failure;
    }
    if (const std::optional<sdk_status> failure =
            fails_now(bus.devices[static_cast<size_t>(index)].busy)) {
        return *failure;
    }
    *handle = bus.next_handle++;
    bus.handles.push_back({*handle, index});
    return SDK_SUCCESS;
}

sdk_status close_device(simulated_bus &bus, sdk_handle handle) {
    const auto entry = std::find_if(bus.handles.begin(), bus.handles.end(),
                                    [&](const open_handle &open) { return open.handle == handle; });
    if (entry == bus.handles.end()) {
        ++bus.counters.failed_closes;
        return ZELK_SIM_STATUS_HANDLE_NOT_OPEN;
    }
    bus.handles.erase(entry);
    return SDK_SUCCESS;
}

sdk_status read_port(simulated_bus &bus, sdk_handle handle, uint32_t port, uint32_t access_size,
                     uint32_t *value) {
    ++bus.counters.port_reads;
    register_target target;
    const sdk_status status = reach_register(bus, handle, port, access_size, target);
    if (status != SDK_SUCCESS) {
        return status;
    }
    if (value == nullptr) {
        return ZELK_SIM_STATUS_BAD_ARGUMENT;
    }
    if (const std::optional<sdk_status> failure =
            fails_now(target.channel->failing_reads[target.offset])) {
        return *failure;
    }
    *value = read_register(*target.channel, target.offset, now_ns(bus));
    return SDK_SUCCESS;
}

sdk_status write_port(simulated_bus &bus, sdk_handle handle, uint32_t port, uint32_t access_size,
                      const uint32_t *value) {
    ++bus.counters.port_writes;
    register_target target;
    const sdk_status status = reach_register(bus, handle, port, access_size, target);
    if (status != SDK_SUCCESS) {
        return status;
    }
    if (value == nullptr) {
        return ZELK_SIM_STATUS_BAD_ARGUMENT;
    }
    if (const std::optional<sdk_status> failure = fails_now(target.channel->failing_writes)) {
        return *failure;
    }
    if (target.offset == STATUS_OFFSET) {
        start_channel(*target.channel, static_cast<uint8_t>(*value), now_ns(bus));
    }
    return SDK_SUCCESS;
}

int32_t device_index_at(const simulated_bus &bus, uint32_t bus_number, uint32_t slot_number) {
    for (size_t index = 0; index < bus.devices.size(); ++index) {
        if (bus.devices[index].bus_number == bus_number &&
            bus.devices[index].slot_number == slot_number) {
            return static_cast<int32_t>(index);
        }
    }
    return -1;
}

bool config_offset_valid(uint32_t offset) {
    return offset % 4 == 0 && offset < CONFIG_SPACE_SIZE;
}

uint32_t config_register_value(const simulated_bus &bus, int32_t index, uint32_t offset) {
    return register_value(bus.devices[static_cast<size_t>(index)], offset);
}

std::optional<channel_register> register_at(const simulated_bus &bus, sdk_handle handle,
                                            uint32_t port) {
    const window_access access = access_of(bus, handle, port, SDK_ACCESS_8BIT);
    if (access.status != SDK_SUCCESS) {
        return std::nullopt;
    }
    return channel_register{access.board,
                            static_cast<int32_t>(access.window_offset / PORTS_PER_CHANNEL),
                            access.window_offset % PORTS_PER_CHANNEL};
}

} // namespace zelk_sim
