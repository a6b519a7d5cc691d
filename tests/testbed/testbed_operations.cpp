// SPDX-License-Identifier: MIT
// The six bridge SDK operations over the attached test bed bus: the simulator's operations,
// wrapped in what makes them unkind (a call a `fault call` fails does nothing else; a lie, a
// handed-back index, a scripted answer or a quirk changes what the simulator answered), each
// call recorded, and each port access taking its time on the virtual clock.
#include "attached_bus.h"
#include "sdk/bridge_sdk.h"
#include "simulator/sdk_operations.h"

#include <optional>

namespace zelk_sim {

namespace {

constexpr uint32_t ABSENT_DEVICE_REGISTER = 0xFFFFFFFF; // what PCI reads where nothing answers

// With no bus attached the bus is empty: nothing to find, open or reach.
constexpr sdk_status NOTHING_ATTACHED = ZELK_SIM_STATUS_NO_DEVICE;

// Each port access takes the configured time on the virtual clock, after it is served.
struct access_time_passes {
    testbed_bus &bus;
    access_time_passes(const access_time_passes &) = delete;
    access_time_passes &operator=(const access_time_passes &) = delete;
    ~access_time_passes() { bus.clock.advance(bus.access_time_ns); }
};

sdk_status answer_find(testbed_bus &bus, device_location *location, uint32_t *request) {
    if (const std::optional<sdk_status> failure = count_call(bus, call_find)) {
        return *failure;
    }
    if (location == nullptr || request == nullptr) {
        return find_device(bus.simulated, location, request);
    }
    const uint32_t asked = *request;
    const sdk_status status = find_device(bus.simulated, location, request);
    if (asked == SDK_COUNT_REQUEST) {
        if (status == SDK_SUCCESS && bus.counted_devices) {
            *request = *bus.counted_devices;
        }
    } else if (asked < bus.hand_backs.size() && bus.hand_backs[asked]) {
        // Left whatever the search answers: the hand-back belongs to the index asked.
        *request = bus.hand_backs[asked]->applied_to(asked);
    }
    return status;
}

uint32_t answer_config_read(testbed_bus &bus, uint32_t bus_number, uint32_t slot_number,
                            uint32_t offset, sdk_status &answer) {
    const std::optional<sdk_status> injected = count_call(bus, call_config_read);
    const int32_t index = device_index_at(bus.simulated, bus_number, slot_number);
    if (index < 0 || !config_offset_valid(offset)) {
        return read_config(bus.simulated, bus_number, slot_number, offset, answer);
    }
    // A failing read still returns the register's value, under the failing status.
    uint32_t value = 0;
    if (injected) {
        answer = *injected;
        value = config_register_value(bus.simulated, index, offset);
    } else {
        value = read_config(bus.simulated, bus_number, slot_number, offset, answer);
    }
    return scripted_register(bus, index, offset).value_or(value);
}

sdk_status answer_open(testbed_bus &bus, device_location *location, sdk_handle *handle) {
    if (const std::optional<sdk_status> failure = count_call(bus, call_open)) {
        return *failure;
    }
    return open_device(bus.simulated, location, handle);
}

sdk_status answer_close(testbed_bus &bus, sdk_handle handle) {
    if (const std::optional<sdk_status> failure = count_call(bus, call_close)) {
        return *failure; // and the handle stays open
    }
    return close_device(bus.simulated, handle);
}

sdk_status answer_read(testbed_bus &bus, sdk_handle handle, uint32_t port, uint32_t access_size,
                       uint32_t *value) {
    const access_time_passes after{bus};
    if (const std::optional<sdk_status> failure = count_call(bus, call_port_read)) {
        ++bus.simulated.counters.port_reads;
        return *failure;
    }
    const sdk_status status = read_port(bus.simulated, handle, port, access_size, value);
    if (status == SDK_SUCCESS && bus.ports_scripted) {
        if (const std::optional<channel_register> reached =
                register_at(bus.simulated, handle, port)) {
            scripted_bytes &scripted =
                bus.port_scripts[static_cast<size_t>(reached->board)]
                                [static_cast<size_t>(reached->channel)][reached->offset];
            if (!scripted.empty()) {
                *value = scripted.answer();
            }
        }
    }
    return status;
}

sdk_status answer_write(testbed_bus &bus, sdk_handle handle, uint32_t port, uint32_t access_size,
                        const uint32_t *value) {
    const access_time_passes after{bus};
    if (const std::optional<sdk_status> failure = count_call(bus, call_port_write)) {
        ++bus.simulated.counters.port_writes;
        return *failure;
    }
    return write_port(bus.simulated, handle, port, access_size, value);
}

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
    call.status = answer_find(*bus, location, request);
    find_quirks(bus->quirks, call.status, call.request, location);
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
    call.value = answer_config_read(*bus, bus_number, slot_number, offset, answer);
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
    call.status = answer_open(*bus, location, handle);
    open_quirks(bus->quirks, call.status, bus->calls[call_open], handle);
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
    call.status = answer_close(*bus, handle);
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
    call.status = answer_read(*bus, handle, port, access_size, value);
    port_read_quirks(bus->quirks, call.status, value);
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
    call.status = answer_write(*bus, handle, port, access_size, value);
    record_call(*bus, call);
    return call.status;
}

} // extern "C"
