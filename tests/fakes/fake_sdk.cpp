// SPDX-License-Identifier: MIT
#include "fake_sdk.h"

#include <iomanip>
#include <sstream>

namespace fake {

namespace {

// Answers the SDK's Plx calls and the tick count from one bus_state, and logs each call in the
// order made. A test sets up devices and replies through bus(), runs the code under test, and then
// reads the log with trace or calls_of. The state is global to the process and has no locking, so
// reset is needed between tests that must not affect each other.
bus_state the_bus;

// Upper-case hexadecimal, zero-padded to `width` digits, with an optional prefix.
std::string hex(uint32_t value, int width = 0, const char *prefix = "0x") {
    std::ostringstream text;
    // The prefix is plain text, so its x stays lower-case, and setw pads just the value after it:
    // hex(5, 2) gives "0x05". A value wider than `width` is not cut.
    text << prefix << std::uppercase << std::hex << std::setfill('0') << std::setw(width) << value;
    return text.str();
}

std::string field(uint32_t value) {
    // Bus and slot numbers in find and count lines pass through here too, so bus 10 reads "000A"
    // there but "10" in config and open lines.
    return value == SDK_ANY ? "any" : hex(value, 4, "");
}

// When two devices share a place, the first one wins. The pointer leads into the_bus.devices, so
// it should not be kept while that list changes.
device *device_at(uint32_t bus_number, uint32_t slot_number) {
    for (device &candidate : the_bus.devices) {
        if (candidate.bus == bus_number && candidate.slot == slot_number) {
            return &candidate;
        }
    }
    return nullptr;
}

// SDK_ANY in a field matches every device. The serial number is not compared, though describe
// shows it.
bool matches(const device &candidate, const device_location &location) {
    auto field_matches = [](uint32_t wanted, uint32_t actual) {
        return wanted == SDK_ANY || wanted == actual;
    };
    return field_matches(location.vendor_id, candidate.vendor_id) &&
           field_matches(location.device_id, candidate.device_id) &&
           field_matches(location.bus_number, candidate.bus) &&
           field_matches(location.slot_number, candidate.slot);
}

void record(sdk_call call) {
    the_bus.calls.push_back(call);
}

} // namespace

std::string describe(const sdk_call &call) {
    switch (call.kind) {
    case call_kind::find:
        if (call.request == SDK_COUNT_REQUEST) {
            return "count " + field(call.location.device_id) + "/" +
                   field(call.location.vendor_id) + " " + field(call.location.bus_number) + ":" +
                   field(call.location.slot_number) + " '" + call.location.serial_number + "'";
        }
        // The cast prints a request above INT32_MAX as a negative number: 0xFFFFFFFE becomes -2.
        return "find " + std::to_string(static_cast<int32_t>(call.request)) + " " +
               field(call.location.device_id) + "/" + field(call.location.vendor_id) + " " +
               field(call.location.bus_number) + ":" + field(call.location.slot_number) + " '" +
               call.location.serial_number + "'";
    case call_kind::config_read:
        return "config " + std::to_string(call.bus) + ":" + std::to_string(call.slot) + " " +
               hex(call.offset);
    case call_kind::open:
        return "open " + std::to_string(call.location.bus_number) + ":" +
               std::to_string(call.location.slot_number);
    case call_kind::close:
        return "close " + std::to_string(call.handle);
    case call_kind::port_read:
        // The size appears only when it is not 8 bits, so an ordinary read is just "read 101
        // 0x300" and an odd size stands out in a trace.
        return "read " + std::to_string(call.handle) + " " + hex(call.port) +
               (call.access_size == SDK_ACCESS_8BIT ? "" : " size " + hex(call.access_size));
    case call_kind::port_write:
        return "write " + std::to_string(call.handle) + " " + hex(call.port) + " " +
               hex(call.value, 2) +
               (call.access_size == SDK_ACCESS_8BIT ? "" : " size " + hex(call.access_size));
    case call_kind::tick:
        return "tick";
    }
    return "?";
}

bus_state &bus() {
    return the_bus;
}

void reset() {
    // Assigns to the same object, so references obtained from bus() stay valid, while devices,
    // replies and log return to their defaults.
    the_bus = bus_state{};
}

uint32_t read_ticks() {
    record({call_kind::tick, {}});
    // The step applies after the reading: with ticks 100 and tick_step 10, calls return 100, 110,
    // 120. A step of 0 makes the clock stand still.
    const uint32_t now = the_bus.ticks;
    the_bus.ticks += the_bus.tick_step;
    return now;
}

std::vector<std::string> trace() {
    std::vector<std::string> lines;
    for (const sdk_call &call : the_bus.calls) {
        lines.push_back(describe(call));
    }
    return lines;
}

// Returns copies, which outlast clear_calls and reset.
std::vector<sdk_call> calls_of(call_kind kind) {
    std::vector<sdk_call> selected;
    for (const sdk_call &call : the_bus.calls) {
        if (call.kind == kind) {
            selected.push_back(call);
        }
    }
    return selected;
}

void clear_calls() {
    // Only the log goes; devices, replies and ticks stay as they are.
    the_bus.calls.clear();
}

// Different tags give different places and handles: tag 33 is bus 2, slot 1, handle 133. Slots
// stay within 0 to 31, and buses start at 1.
device counter_board(uint32_t tag, uint16_t io_base) {
    device board;
    board.bus = 1 + tag / 32;
    board.slot = tag % 32;
    // Bit 0 set marks a PCI base address register as I/O space, so base 0x300 is stored as 0x301.
    board.bar2_register = io_base | 1U;
    board.handle = 100 + tag;
    return board;
}

} // namespace fake

using fake::call_kind;
using fake::record;
using fake::sdk_call;
using fake::the_bus;

extern "C" {

sdk_status PlxPciDeviceFind(device_location *location, uint32_t *request) {
    sdk_call call{call_kind::find, *location};
    call.request = *request;
    // Logged before the request and location are changed, so the log shows what the caller passed.
    record(call);
    if (*request == SDK_COUNT_REQUEST) {
        if (the_bus.count_status != SDK_SUCCESS) {
            return the_bus.count_status;
        }
        uint32_t count = 0;
        // Devices with a failing find_status are counted too, so a search by index can fail on a
        // device that the count included.
        for (const fake::device &candidate : the_bus.devices) {
            count += fake::matches(candidate, *location) ? 1U : 0U;
        }
        *request = the_bus.count_override.value_or(count);
        return SDK_SUCCESS;
    }
    // Kept apart because index_after_find may change the caller's number, while the search must
    // use the one passed in.
    const uint32_t index = *request;
    if (the_bus.index_after_find) {
        *request = the_bus.index_after_find(index);
    }
    uint32_t seen = 0;
    for (const fake::device &candidate : the_bus.devices) {
        if (!fake::matches(candidate, *location)) {
            continue;
        }
        // The index counts matches, not devices: if the second of three devices does not match,
        // index 1 is the third.
        if (seen++ == index) {
            if (candidate.find_status != SDK_SUCCESS) {
                return candidate.find_status;
            }
            // Replaces any SDK_ANY with the device's own values, so the location can go straight
            // to PlxPciDeviceOpen. A failed search leaves it unchanged.
            location->bus_number = candidate.bus;
            location->slot_number = candidate.slot;
            location->vendor_id = candidate.vendor_id;
            location->device_id = candidate.device_id;
            return SDK_SUCCESS;
        }
    }
    return fake::FAILURE;
}

uint32_t PlxPciConfigRegisterRead(uint32_t bus_number, uint32_t slot_number, uint32_t offset,
                                  sdk_status *status) {
    sdk_call call{call_kind::config_read, {}};
    call.bus = bus_number;
    call.slot = slot_number;
    call.offset = offset;
    record(call);
    const fake::device *target = fake::device_at(bus_number, slot_number);
    *status = fake::FAILURE;
    if (target == nullptr) {
        // All ones is also what a PCI configuration read gives when no device answers.
        return 0xFFFFFFFF;
    }
    // Just two offsets are served, 0x2C and 0x18; another one fails even for a device that exists.
    // The register is returned whatever its status, so the caller has to check the status.
    if (offset == 0x2C) {
        *status = target->subsystem_status;
        return target->subsystem_register;
    }
    if (offset == 0x18) {
        *status = target->bar2_status;
        return target->bar2_register;
    }
    return 0xFFFFFFFF;
}

sdk_status PlxPciDeviceOpen(device_location *location, sdk_handle *handle) {
    record({call_kind::open, *location});
    // Only bus and slot select the device, compared exactly, so SDK_ANY is no wildcard here.
    // Nothing records that a device is open, and opening it again gives the same handle.
    const fake::device *target = fake::device_at(location->bus_number, location->slot_number);
    if (target == nullptr) {
        return fake::FAILURE;
    }
    if (target->open_status == SDK_SUCCESS) {
        *handle = target->handle;
    }
    return target->open_status;
}

sdk_status PlxPciDeviceClose(sdk_handle handle) {
    sdk_call call{call_kind::close, {}};
    call.handle = handle;
    record(call);
    // Succeeds for any handle, even one never opened; a test checks closes in the log.
    return SDK_SUCCESS;
}

sdk_status PlxIoPortRead(sdk_handle handle, uint32_t port, uint32_t access_size, uint32_t *value) {
    sdk_call call{call_kind::port_read, {}};
    call.handle = handle;
    call.port = port;
    call.access_size = access_size;
    record(call);
    fake::port_reply reply;
    // A port_reader replaces port_values altogether. Without one the handle is ignored, so all
    // boards share the same values, and a port not in the map reads 0.
    if (the_bus.port_reader) {
        reply = the_bus.port_reader(handle, port);
    } else {
        const auto found = the_bus.port_values.find(port);
        reply.value = found == the_bus.port_values.end() ? 0 : found->second;
    }
    // A failed read leaves the caller's value untouched.
    if (reply.status == SDK_SUCCESS) {
        *value = reply.value;
    }
    return reply.status;
}

sdk_status PlxIoPortWrite(sdk_handle handle, uint32_t port, uint32_t access_size, uint32_t *value) {
    sdk_call call{call_kind::port_write, {}};
    call.handle = handle;
    call.port = port;
    call.access_size = access_size;
    call.value = *value;
    record(call);
    // The written value goes to the log, not to port_values, so a later read does not return it
    // unless the test arranges that.
    return the_bus.port_write_status;
}

} // extern "C"
