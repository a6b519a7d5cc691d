// SPDX-License-Identifier: MIT
// The six bridge SDK operations over the attached simulated bus, each recorded as a call.
#include "attached_bus.h"
#include "sdk/bridge_sdk.h"
#include "sdk_quirks.h"
#include "sim_control.h"

#include <algorithm>
#include <optional>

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

pci_device *device_at(simulated_bus &bus, uint32_t bus_number, uint32_t slot_number) {
    for (pci_device &device : bus.devices) {
        if (device.bus_number == bus_number && device.slot_number == slot_number) {
            return &device;
        }
    }
    return nullptr;
}

uint32_t register_value(const pci_device &device, uint32_t offset) {
    for (const auto &[scripted_offset, value] : device.scripted_registers) {
        if (scripted_offset == offset) {
            return value;
        }
    }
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

sdk_status reach_register(simulated_bus &bus, sdk_handle handle, uint32_t port,
                          uint32_t access_size, register_target &target) {
    const open_handle *entry = find_handle(bus, handle);
    if (entry == nullptr) {
        return stray(bus, stray_handle_not_open, ZELK_SIM_STATUS_HANDLE_NOT_OPEN);
    }
    if (access_size != SDK_ACCESS_8BIT) {
        return stray(bus, stray_access_size, ZELK_SIM_STATUS_ACCESS_SIZE);
    }
    const int32_t board = bus.devices[static_cast<size_t>(entry->device_index)].board;
    if (board < 0) {
        return stray(bus, stray_outside_window, ZELK_SIM_STATUS_OUTSIDE_WINDOW);
    }
    counter_board &counter = bus.boards[static_cast<size_t>(board)];
    // A window at the top of port space holds fewer ports: none lies past 0xFFFF.
    if (port < counter.io_base || port >= counter.io_base + WINDOW_PORTS || port > HIGHEST_PORT) {
        return stray(bus, stray_outside_window, ZELK_SIM_STATUS_OUTSIDE_WINDOW);
    }
    const uint32_t window_offset = port - counter.io_base;
    target.channel = &counter.channels[window_offset / PORTS_PER_CHANNEL];
    target.offset = window_offset % PORTS_PER_CHANNEL;
    return SDK_SUCCESS;
}

// Each port access takes the configured time on the virtual clock, after it is served.
struct access_time_passes {
    simulated_bus &bus;
    access_time_passes(const access_time_passes &) = delete;
    access_time_passes &operator=(const access_time_passes &) = delete;
    ~access_time_passes() { bus.clock.advance(bus.access_time_ns); }
};

// The per-index search for `request`, which the search may leave changed.
sdk_status find_indexed_device(simulated_bus &bus, device_location *location, uint32_t *request) {
    // Faults and scripted answers belong to the index asked for, whatever device it would name.
    pci_device *asked = *request < bus.devices.size() ? &bus.devices[*request] : nullptr;
    const uint32_t wanted = *request;
    if (asked != nullptr && asked->handed_back_index) {
        *request = asked->handed_back_index->applied_to(wanted);
    }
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

sdk_status find_device(simulated_bus &bus, device_location *location, uint32_t *request) {
    if (const std::optional<sdk_status> failure = count_call(bus, call_find)) {
        return *failure;
    }
    if (location == nullptr || request == nullptr) {
        return ZELK_SIM_STATUS_BAD_ARGUMENT;
    }
    if (*request != SDK_COUNT_REQUEST) {
        return find_indexed_device(bus, location, request);
    }
    if (const std::optional<sdk_status> failure = fails_now(bus.failing_count_search)) {
        return *failure;
    }
    *request = bus.counted_devices.value_or(match_count(bus, *location));
    return SDK_SUCCESS;
}

uint32_t read_config(simulated_bus &bus, uint32_t bus_number, uint32_t slot_number, uint32_t offset,
                     sdk_status &answer) {
    const std::optional<sdk_status> injected = count_call(bus, call_config_read);
    pci_device *device = device_at(bus, bus_number, slot_number);
    if (device == nullptr) {
        answer = ZELK_SIM_STATUS_NO_DEVICE;
        return ABSENT_DEVICE_REGISTER;
    }
    if (offset % 4 != 0 || offset >= CONFIG_SPACE_SIZE) {
        answer = ZELK_SIM_STATUS_BAD_ARGUMENT;
        return 0;
    }
    answer = injected ? *injected : config_read_status(*device, offset);
    return register_value(*device, offset);
}

sdk_status open_device(simulated_bus &bus, device_location *location, sdk_handle *handle) {
    if (const std::optional<sdk_status> failure = count_call(bus, call_open)) {
        return *failure;
    }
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
    if (bus.devices[static_cast<size_t>(index)].busy) {
        return ZELK_SIM_STATUS_BUSY;
    }
    *handle = bus.next_handle++;
    bus.handles.push_back({*handle, index});
    return SDK_SUCCESS;
}

sdk_status close_device(simulated_bus &bus, sdk_handle handle) {
    if (const std::optional<sdk_status> failure = count_call(bus, call_close)) {
        return *failure; // and the handle stays open
    }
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
    const access_time_passes after{bus};
    if (const std::optional<sdk_status> failure = count_call(bus, call_port_read)) {
        return *failure;
    }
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
    scripted_bytes &scripted = target.channel->scripted[target.offset];
    *value = scripted.empty() ? read_register(*target.channel, target.offset, bus.clock.now_ns())
                              : scripted.answer();
    return SDK_SUCCESS;
}

sdk_status write_port(simulated_bus &bus, sdk_handle handle, uint32_t port, uint32_t access_size,
                      const uint32_t *value) {
    ++bus.counters.port_writes;
    const access_time_passes after{bus};
    if (const std::optional<sdk_status> failure = count_call(bus, call_port_write)) {
        return *failure;
    }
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
        start_channel(*target.channel, static_cast<uint8_t>(*value), bus.clock.now_ns());
    }
    return SDK_SUCCESS;
}

// With no bus attached the bus is empty: nothing to find, open or reach.
constexpr sdk_status NOTHING_ATTACHED = ZELK_SIM_STATUS_NO_DEVICE;

call_record port_call(call_kind kind, sdk_handle handle, uint32_t port, uint32_t access_size) {
    call_record call;
    call.kind = kind;
    call.handle = handle;
    call.port = port;
    call.access_size = access_size;
    return call;
}

} // namespace

} // namespace zelk_sim

using namespace zelk_sim;

extern "C" {

sdk_status BRIDGE_SDK_CALL PlxPciDeviceFind(device_location *location, uint32_t *request) {
    const held_bus bus;
    if (!bus) {
        return NOTHING_ATTACHED;
    }
    call_record call;
    call.kind = call_kind::find;
    call.location = location != nullptr ? *location : device_location{};
    call.request = request != nullptr ? *request : 0;
    call.status = find_device(*bus, location, request);
    find_quirks((*bus).quirks, call.status, call.request, location);
    record_call(*bus, call);
    return call.status;
}

uint32_t BRIDGE_SDK_CALL PlxPciConfigRegisterRead(uint32_t bus_number, uint32_t slot_number,
                                                  uint32_t offset, sdk_status *status) {
    sdk_status ignored = 0;
    sdk_status &answer = status != nullptr ? *status : ignored;
    const held_bus bus;
    if (!bus) {
        answer = NOTHING_ATTACHED;
        return ABSENT_DEVICE_REGISTER;
    }
    call_record call;
    call.kind = call_kind::config_read;
    call.bus = bus_number;
    call.slot = slot_number;
    call.offset = offset;
    call.value = read_config(*bus, bus_number, slot_number, offset, answer);
    call.status = answer;
    record_call(*bus, call);
    return call.value;
}

sdk_status BRIDGE_SDK_CALL PlxPciDeviceOpen(device_location *location, sdk_handle *handle) {
    const held_bus bus;
    if (!bus) {
        return NOTHING_ATTACHED;
    }
    call_record call;
    call.kind = call_kind::open;
    call.location = location != nullptr ? *location : device_location{};
    call.status = open_device(*bus, location, handle);
    open_quirks((*bus).quirks, call.status, (*bus).counters.calls[call_open], handle);
    call.handle = call.status == SDK_SUCCESS ? *handle : 0;
    record_call(*bus, call);
    return call.status;
}

sdk_status BRIDGE_SDK_CALL PlxPciDeviceClose(sdk_handle handle) {
    const held_bus bus;
    if (!bus) {
        return NOTHING_ATTACHED;
    }
    call_record call;
    call.kind = call_kind::close;
    call.handle = handle;
    call.status = close_device(*bus, handle);
    record_call(*bus, call);
    return call.status;
}

sdk_status BRIDGE_SDK_CALL PlxIoPortRead(sdk_handle handle, uint32_t port, uint32_t access_size,
                                         uint32_t *value) {
    const held_bus bus;
    if (!bus) {
        return NOTHING_ATTACHED;
    }
    call_record call = port_call(call_kind::port_read, handle, port, access_size);
    call.status = read_port(*bus, handle, port, access_size, value);
    port_read_quirks((*bus).quirks, call.status, value);
    call.value = call.status == SDK_SUCCESS ? *value : 0;
    record_call(*bus, call);
    return call.status;
}

sdk_status BRIDGE_SDK_CALL PlxIoPortWrite(sdk_handle handle, uint32_t port, uint32_t access_size,
                                          uint32_t *value) {
    const held_bus bus;
    if (!bus) {
        return NOTHING_ATTACHED;
    }
    call_record call = port_call(call_kind::port_write, handle, port, access_size);
    call.value = value != nullptr ? *value : 0;
    call.status = write_port(*bus, handle, port, access_size, value);
    record_call(*bus, call);
    return call.status;
}

} // extern "C"
