// SPDX-License-Identifier: MIT
// The null provider: the six bridge SDK operations of sdk/bridge_sdk.h over a bus with nothing
// behind it (null_bus.h). It is the smallest complete provider, and the one to copy for a new
// one: keep what each operation promises the core, described above it, and answer from your
// hardware or driver where this one answers from null_bus.
//
// Statuses: SDK_SUCCESS (512) is the only success. The core tests for that value alone and
// treats every other one as "this device, register or byte is not there", so a provider may
// choose its failure codes freely; distinct ones, as below, tell a person reading a trace what
// went wrong. Whatever an operation fills in (a location, a handle, a register value, a byte)
// counts only with SDK_SUCCESS: on a failure the core does not look at it.
//
// Threads: the core calls from one thread at a time. A provider that may be called by a
// program that breaks that rule takes each call whole (the sysfs provider holds a mutex); this
// one, linked only into single-threaded benchmarks, does not.
#include "hardware/counter_board.h"
#include "null/null_bus.h"
#include "sdk/bridge_sdk.h"

namespace {

constexpr sdk_status NO_SUCH_DEVICE = 0x201;
constexpr sdk_status NOT_OPEN = 0x202;
constexpr sdk_status OUTSIDE_WINDOW = 0x203;
constexpr sdk_status ACCESS_SIZE_REFUSED = 0x204;
constexpr sdk_status NO_SUCH_REGISTER = 0x205;
constexpr sdk_status NULL_ARGUMENT = 0x206;

constexpr uint32_t CONFIG_SPACE_SIZE = 0x100;
constexpr uint32_t ABSENT_REGISTER = 0xFFFFFFFF; // what PCI reads where no device answers
constexpr uint32_t NO_DEVICE = ~0U;

// A handle is the device index plus one, so that 0, the value of a board record nothing ever
// opened, is no handle. A real provider's handle may be anything pointer-sized.
sdk_handle handle_of(uint32_t device) {
    return static_cast<sdk_handle>(device) + 1;
}

uint32_t device_of(sdk_handle handle) {
    return handle == 0 || handle > null_bus::MAX_DEVICES ? NO_DEVICE
                                                         : static_cast<uint32_t>(handle - 1);
}

uint32_t io_base_of(uint32_t device) {
    return null_bus::FIRST_IO_BASE + null_bus::IO_WINDOW_STRIDE * device;
}

bool field_matches(uint32_t wanted, uint32_t actual) {
    return wanted == SDK_ANY || wanted == actual;
}

// Every device of this bus is a counter board's bridge, without a serial number: only the
// empty text matches it.
bool device_matches(const device_location &location, uint32_t device) {
    return field_matches(location.device_id, BRIDGE_DEVICE_ID) &&
           field_matches(location.vendor_id, BRIDGE_VENDOR_ID) &&
           field_matches(location.bus_number, null_bus::BUS_NUMBER) &&
           field_matches(location.slot_number, device) && location.serial_number[0] == '\0';
}

uint32_t match_count(const device_location &location) {
    uint32_t matches = 0;
    for (uint32_t device = 0; device < null_bus::devices(); ++device) {
        matches += device_matches(location, device) ? 1U : 0U;
    }
    return matches;
}

// The n-th device (from 0) that matches `location`, or NO_DEVICE.
uint32_t nth_match(const device_location &location, uint32_t n) {
    uint32_t seen = 0;
    for (uint32_t device = 0; device < null_bus::devices(); ++device) {
        if (device_matches(location, device) && seen++ == n) {
            return device;
        }
    }
    return NO_DEVICE;
}

uint32_t device_at(uint32_t bus_number, uint32_t slot_number) {
    return bus_number == null_bus::BUS_NUMBER && slot_number < null_bus::devices() ? slot_number
                                                                                   : NO_DEVICE;
}

uint32_t config_register(uint32_t device, uint32_t offset) {
    switch (offset) {
    case IDENTITY_REGISTER:
        return BRIDGE_DEVICE_ID << 16U | BRIDGE_VENDOR_ID;
    case SUBSYSTEM_REGISTER:
        return BOARD_SUBSYSTEM_ID << SUBSYSTEM_ID_SHIFT | BRIDGE_VENDOR_ID;
    case BAR2_REGISTER:
        return io_base_of(device) | BAR_IO_SPACE_BIT;
    default:
        return 0;
    }
}

// The status of a one-byte access at `port` through `handle`; on success *offset is the port's
// place in the device's window. A provider must refuse every port outside the window of the
// handle's own device: the core's ports are its board's, and a program must never reach
// another's.
sdk_status check_port_access(sdk_handle handle, uint32_t port, uint32_t access_size,
                             uint32_t *offset) {
    if (access_size != SDK_ACCESS_8BIT) {
        return ACCESS_SIZE_REFUSED;
    }
    const uint32_t device = device_of(handle);
    if (!null_bus::device_open(device)) {
        return NOT_OPEN;
    }
    const uint32_t io_base = io_base_of(device);
    if (port < io_base || port >= io_base + PORTS_PER_BOARD) {
        return OUTSIDE_WINDOW;
    }
    *offset = port - io_base;
    return SDK_SUCCESS;
}

bool is_status_register(uint32_t window_offset) {
    return window_offset % REGISTERS_PER_CHANNEL == STATUS_CONTROL_OFFSET;
}

} // namespace

extern "C" {

// Discovery's search. The core calls it first with *request == SDK_COUNT_REQUEST and a location
// naming the PCI 9050 (device 0x9050, vendor 0x10B5, bus and slot SDK_ANY, empty serial): answer
// in *request how many listed devices match, each field equal or SDK_ANY. Then it calls it once
// per index n, from the count minus one down to 0, with a fresh location of the same search:
// fill in the n-th match's IDs, bus and slot, and leave *request at n (the core goes on from
// the value it reads back). Keep one order of devices for the count and the searches after it.
// The location lies at the start of a zero-filled area of SDK_LOCATION_AREA_SIZE bytes; a
// provider whose own record is larger may use that room, but never more.
sdk_status BRIDGE_SDK_CALL PlxPciDeviceFind(device_location *location, uint32_t *request) {
    null_bus::count_call();
    if (location == nullptr || request == nullptr) {
        return NULL_ARGUMENT;
    }
    if (*request == SDK_COUNT_REQUEST) {
        *request = match_count(*location);
        return SDK_SUCCESS;
    }
    const uint32_t device = nth_match(*location, *request);
    if (device == NO_DEVICE) {
        return NO_SUCH_DEVICE;
    }
    location->device_id = BRIDGE_DEVICE_ID;
    location->vendor_id = BRIDGE_VENDOR_ID;
    location->bus_number = null_bus::BUS_NUMBER;
    location->slot_number = device;
    return SDK_SUCCESS;
}

// A 32-bit register of the configuration space of the device at `bus_number`, `slot_number`
// (as a search filled them in). The core reads 0x2C, the subsystem ID in the upper half, to
// tell a counter board from another 9050, and 0x18, base address register 2, for the board's
// I/O window; the value counts only when *status is SDK_SUCCESS.
uint32_t BRIDGE_SDK_CALL PlxPciConfigRegisterRead(uint32_t bus_number, uint32_t slot_number,
                                                  uint32_t offset, sdk_status *status) {
    null_bus::count_call();
    sdk_status answer = SDK_SUCCESS;
    uint32_t value = ABSENT_REGISTER;
    const uint32_t device = device_at(bus_number, slot_number);
    if (device == NO_DEVICE) {
        answer = NO_SUCH_DEVICE;
    } else if (offset >= CONFIG_SPACE_SIZE || offset % 4 != 0) {
        answer = NO_SUCH_REGISTER;
    } else {
        value = config_register(device, offset);
    }
    if (status != nullptr) {
        *status = answer;
    }
    return value;
}

// Opens the device that a per-index search named in *location. On success *handle serves for
// its port accesses until it is closed; the core keeps it in its board table. It may be
// pointer-wide (sdk_handle is uintptr_t). The location lies in a zero-filled area as for the
// search.
sdk_status BRIDGE_SDK_CALL PlxPciDeviceOpen(device_location *location, sdk_handle *handle) {
    null_bus::count_call();
    if (location == nullptr || handle == nullptr) {
        return NULL_ARGUMENT;
    }
    const uint32_t device = device_at(location->bus_number, location->slot_number);
    if (!null_bus::open_device(device)) {
        return NO_SUCH_DEVICE;
    }
    *handle = handle_of(device);
    return SDK_SUCCESS;
}

// Closes a handle that an open gave. The core closes each board of a discovery once, before the
// next discovery and at unload, and does not look at the status.
sdk_status BRIDGE_SDK_CALL PlxPciDeviceClose(sdk_handle handle) {
    null_bus::count_call();
    return null_bus::close_device(device_of(handle)) ? SDK_SUCCESS : NOT_OPEN;
}

// Reads one byte (access size SDK_ACCESS_8BIT) from a port of the handle's board window into
// the low 8 bits of *value. Offsets 0 to 2 of a channel's four ports are its count bytes, least
// significant first, offset 3 its status byte with the ready bit 0x80. The core uses *value
// only with SDK_SUCCESS; a failed read counts as the byte 0.
sdk_status BRIDGE_SDK_CALL PlxIoPortRead(sdk_handle handle, uint32_t port, uint32_t access_size,
                                         uint32_t *value) {
    null_bus::count_call();
    if (value == nullptr) {
        return NULL_ARGUMENT;
    }
    uint32_t window_offset = 0;
    const sdk_status status = check_port_access(handle, port, access_size, &window_offset);
    if (status != SDK_SUCCESS) {
        return status;
    }
    *value =
        is_status_register(window_offset) ? null_bus::status_byte() : null_bus::read_count_byte();
    return SDK_SUCCESS;
}

// Writes the low 8 bits of *value to a port of the handle's board window. The core writes only
// a channel's control byte, to offset 3, which restarts the channel; it does not look at the
// status. This bus takes the byte and does nothing with it.
sdk_status BRIDGE_SDK_CALL PlxIoPortWrite(sdk_handle handle, uint32_t port, uint32_t access_size,
                                          uint32_t *value) {
    null_bus::count_call();
    if (value == nullptr) {
        return NULL_ARGUMENT;
    }
    uint32_t window_offset = 0;
    return check_port_access(handle, port, access_size, &window_offset);
}

} // extern "C"
