// SPDX-License-Identifier: MIT
#include "model_bus.h"

#include <cstdio>
#include <cstring>

namespace model {

namespace {

// Simulates a PCI bus from a description and logs what its caller does. Each SDK operation fills
// an sdk_call, decides the outcome from the description and from counters of earlier calls, then
// passes the entry to record. Opens add to a table of live handles, which port accesses and closes
// consult; misuse goes to a separate list of violations. Since the counters drive failures, moving
// bytes and the clock, the same calls in the same order give the same answers. The functions
// outside the class compare logged calls and turn calls and violations into text.
constexpr uint32_t HIGHEST_PORT = 0xFFFF;
constexpr uint32_t UNLISTED = 0x201; // the status for a device the bus does not have
constexpr uint32_t SUBSYSTEM_OFFSET = 0x2C;
constexpr uint32_t BAR2_OFFSET = 0x18;

bool field_matches(uint32_t wanted, uint32_t actual) {
    return wanted == SDK_ANY || wanted == actual;
}

// The serial number takes no part in the search; a record with all four fields set to SDK_ANY
// matches every device.
bool matches(const device_description &device, const device_location &location) {
    return field_matches(location.device_id, device.device_id) &&
           field_matches(location.vendor_id, device.vendor_id) &&
           field_matches(location.bus_number, device.bus) &&
           field_matches(location.slot_number, device.slot);
}

// Unlike matches, this compares literally: SDK_ANY equals only SDK_ANY. The bounded comparison
// also copes with a serial number that fills its field without a terminator.
bool same_location(const device_location &left, const device_location &right) {
    return left.device_id == right.device_id && left.vendor_id == right.vendor_id &&
           left.bus_number == right.bus_number && left.slot_number == right.slot_number &&
           strncmp(left.serial_number, right.serial_number, sizeof left.serial_number) == 0;
}

// Bit 0 of the register is not part of the address, so 0xE001 gives a window that starts at
// 0xE000. The mask also drops everything above bit 15.
uint32_t window_base_of(const device_description &device) {
    return device.bar2_register & 0xFFFEU;
}

// A location field as text: "any" for the wildcard.
void field_text(uint32_t value, char *text, int size) {
    if (value == SDK_ANY) {
        snprintf(text, static_cast<size_t>(size), "any");
    } else {
        snprintf(text, static_cast<size_t>(size), "%04X", value);
    }
}

void location_text(const device_location &location, char *text, int size) {
    char device[12];
    char vendor[12];
    char bus_number[12];
    char slot_number[12];
    field_text(location.device_id, device, sizeof device);
    field_text(location.vendor_id, vendor, sizeof vendor);
    field_text(location.bus_number, bus_number, sizeof bus_number);
    field_text(location.slot_number, slot_number, sizeof slot_number);
    // The extra zeroed byte ends the string even when the serial number fills its whole field.
    char serial[sizeof location.serial_number + 1] = {};
    memcpy(serial, location.serial_number, sizeof location.serial_number);
    snprintf(text, static_cast<size_t>(size), "%s/%s %s:%s '%s'", device, vendor, bus_number,
             slot_number, serial);
}

const char *call_name(call_kind kind) {
    switch (kind) {
    case call_kind::find:
        return "find";
    case call_kind::config_read:
        return "config read";
    case call_kind::open:
        return "open";
    case call_kind::close:
        return "close";
    case call_kind::port_read:
        return "port read";
    case call_kind::port_write:
        return "port write";
    case call_kind::tick:
        return "tick";
    }
    return "?";
}

} // namespace

// Only the fields that an operation fills in are compared, after the kind and status that all of
// them share. A new field in sdk_call has to be added to its case here, or differences in it go
// unnoticed.
bool same_call(const sdk_call &left, const sdk_call &right) {
    if (left.kind != right.kind || left.status != right.status) {
        return false;
    }
    switch (left.kind) {
    case call_kind::find:
        return same_location(left.location, right.location) && left.request == right.request;
    case call_kind::config_read:
        return left.bus == right.bus && left.slot == right.slot && left.offset == right.offset &&
               left.value == right.value;
    case call_kind::open:
        // For an open, value holds the handle that was given out, or 0 if the open failed.
        return same_location(left.location, right.location) && left.value == right.value;
    case call_kind::close:
        return left.handle == right.handle;
    case call_kind::port_read:
    case call_kind::port_write:
        return left.handle == right.handle && left.port == right.port &&
               left.access_size == right.access_size && left.value == right.value;
    case call_kind::tick:
        return left.value == right.value;
    }
    return false;
}

// The text is cut to fit size, terminator included, because every branch writes through snprintf.
void describe_call(const sdk_call &call, char *text, int size) {
    const auto length = static_cast<size_t>(size);
    char where[96];
    const char *outcome = call.status == SDK_SUCCESS ? "ok" : "FAILS";
    switch (call.kind) {
    case call_kind::find:
        location_text(call.location, where, sizeof where);
        if (call.request == SDK_COUNT_REQUEST) {
            snprintf(text, length, "count %s -> %s", where, outcome);
        } else {
            // Printed as signed, so that an index lowered below 0 shows as a small negative number
            // instead of one near four billion.
            snprintf(text, length, "find %d %s -> %s", static_cast<int32_t>(call.request), where,
                     outcome);
        }
        return;
    case call_kind::config_read:
        snprintf(text, length, "config %u:%u 0x%02X -> 0x%08X %s", call.bus, call.slot, call.offset,
                 call.value, outcome);
        return;
    case call_kind::open:
        location_text(call.location, where, sizeof where);
        snprintf(text, length, "open %s -> %s handle %u", where, outcome, call.value);
        return;
    case call_kind::close:
        snprintf(text, length, "close %llu", static_cast<unsigned long long>(call.handle));
        return;
    case call_kind::port_read:
        snprintf(text, length, "read %llu 0x%04X size %u -> 0x%02X %s",
                 static_cast<unsigned long long>(call.handle), call.port, call.access_size,
                 call.value, outcome);
        return;
    case call_kind::port_write:
        snprintf(text, length, "write %llu 0x%04X size %u 0x%02X -> %s",
                 static_cast<unsigned long long>(call.handle), call.port, call.access_size,
                 call.value, outcome);
        return;
    case call_kind::tick:
        snprintf(text, length, "tick -> %u", call.value);
        return;
    }
    snprintf(text, length, "?");
}

void describe_violation(const violation &found, char *text, int size) {
    const auto length = static_cast<size_t>(size);
    switch (found.kind) {
    case violation_kind::port_outside_window:
        snprintf(text, length, "%s through handle %llu at port 0x%X, outside the board's window",
                 call_name(found.call), static_cast<unsigned long long>(found.handle), found.port);
        return;
    case violation_kind::handle_not_open:
        snprintf(text, length, "%s through handle %llu, which is not open", call_name(found.call),
                 static_cast<unsigned long long>(found.handle));
        return;
    case violation_kind::too_many_calls:
        snprintf(text, length, "more than %d SDK calls in one exported call", bus::CALL_CAPACITY);
        return;
    case violation_kind::too_many_open:
        snprintf(text, length, "more than %d handles open at once", bus::OPEN_CAPACITY);
        return;
    }
    snprintf(text, length, "?");
}

// The bus works on its own copy of the description, which set_port_byte may change later without
// affecting the caller's.
bus::bus(const bus_description &description)
    : description_(description), clock_(description.clock_start) {}

// A full log keeps its earliest calls. Each further call is left out and reported as a violation
// instead, while the operation itself still answers normally.
void bus::record(const sdk_call &call) {
    if (call_count_ == CALL_CAPACITY) {
        report(violation_kind::too_many_calls, call.kind, 0, 0);
        return;
    }
    calls_[call_count_++] = call;
}

void bus::report(violation_kind kind, call_kind call, sdk_handle handle, uint32_t port) {
    // Once the list is full, later violations are dropped, so the first ones, nearest the cause,
    // are kept.
    if (violation_count_ < VIOLATION_CAPACITY) {
        violations_[violation_count_++] = {kind, call, handle, port};
    }
}

// Writes index only when a device is found. Callers use it to pick that device's own counters, so
// it must be the position in the description.
const device_description *bus::device_at(uint32_t bus_number, uint32_t slot_number,
                                         int *index) const {
    for (int device = 0; device < description_.device_count; ++device) {
        const device_description &candidate = description_.devices[device];
        if (candidate.bus == bus_number && candidate.slot == slot_number) {
            *index = device;
            return &candidate;
        }
    }
    return nullptr;
}

const bus::open_device *bus::opened(sdk_handle handle) const {
    for (int entry = 0; entry < open_count_; ++entry) {
        if (open_[entry].handle == handle) {
            return &open_[entry];
        }
    }
    return nullptr;
}

// Uses the number of per-index searches made so far, so find must call it before raising
// index_searches_. With three rewrites, searches 0 to 4 use entries 0, 1, 2, 0 and 1. Lowering 0
// by 1 wraps to 0xFFFFFFFF.
void bus::rewrite_index(uint32_t *request) {
    if (description_.index_rewrite_count == 0) {
        return;
    }
    const index_rewrite &rewrite =
        description_.index_rewrites[index_searches_ % description_.index_rewrite_count];
    switch (rewrite.kind) {
    case index_rewrite_kind::keep:
        return;
    case index_rewrite_kind::lower_by:
        *request -= rewrite.value;
        return;
    case index_rewrite_kind::raise_by:
        *request += rewrite.value;
        return;
    case index_rewrite_kind::set_to:
        *request = rewrite.value;
        return;
    }
}

sdk_status bus::find(device_location *location, uint32_t *request) {
    sdk_call call{};
    call.kind = call_kind::find;
    // The log takes the record and the request as the caller passed them, before either is
    // overwritten with the answer.
    call.location = *location;
    call.request = *request;
    if (*request == SDK_COUNT_REQUEST) {
        call.status = pattern_fails(description_.count_search, count_searches_++)
                          ? description_.count_search.failure
                          : SDK_SUCCESS;
        // A failed count leaves the caller's request as it was, still holding SDK_COUNT_REQUEST.
        if (call.status == SDK_SUCCESS) {
            uint32_t matching = 0;
            for (int device = 0; device < description_.device_count; ++device) {
                matching += matches(description_.devices[device], *location) ? 1U : 0U;
            }
            *request = description_.count_overridden ? description_.count_override : matching;
        }
        record(call);
        return call.status;
    }

    // The index is saved first because the rewrite changes the caller's variable; the search must
    // still use the value that was asked for.
    const uint32_t index = *request;
    rewrite_index(request);
    ++index_searches_;
    // This status stands when the index lies past the last match, which is how a caller walking
    // the indexes finds the end.
    call.status = UNLISTED;
    uint32_t seen = 0;
    for (int device = 0; device < description_.device_count; ++device) {
        const device_description &candidate = description_.devices[device];
        // The short circuit makes seen count matching devices only. If devices 1 and 2 match and
        // the index is 1, device 0 is skipped uncounted, device 1 sees 0 and is passed over, and
        // device 2 sees 1 and is chosen.
        if (!matches(candidate, *location) || seen++ != index) {
            continue;
        }
        if (pattern_fails(candidate.find, finds_[device]++)) {
            call.status = candidate.find.failure;
            // The scribbled bus and slot both differ from the device's own, so a caller that goes
            // on using the record after a failure shows up in the log with the wrong location.
            if ((candidate.quirks & LOCATION_ON_FAILED_FIND) != 0) {
                location->bus_number = candidate.bus + 1;
                location->slot_number = candidate.slot ^ 0x5AU;
            }
            break;
        }
        // Concrete values replace any wildcards, so the record can be handed to open, which needs
        // an exact bus and slot.
        location->device_id = candidate.device_id;
        location->vendor_id = candidate.vendor_id;
        location->bus_number = candidate.bus;
        location->slot_number = candidate.slot;
        call.status = SDK_SUCCESS;
        break;
    }
    record(call);
    return call.status;
}

uint32_t bus::config_read(uint32_t bus_number, uint32_t slot_number, uint32_t offset,
                          sdk_status *status) {
    sdk_call call{};
    call.kind = call_kind::config_read;
    call.bus = bus_number;
    call.slot = slot_number;
    call.offset = offset;
    call.status = UNLISTED;
    // All ones is also what a real PCI configuration read gives when no device answers. It stays
    // for an absent device and for any offset other than the two handled below.
    call.value = 0xFFFFFFFF;
    int index = 0;
    const device_description *device = device_at(bus_number, slot_number, &index);
    if (device != nullptr && offset == SUBSYSTEM_OFFSET) {
        call.value = device->subsystem_register;
        // Each register has its own counter per device, so reading one does not shift the failure
        // pattern of the other.
        call.status = pattern_fails(device->subsystem_read, subsystem_reads_[index]++)
                          ? device->subsystem_read.failure
                          : SDK_SUCCESS;
    } else if (device != nullptr && offset == BAR2_OFFSET) {
        call.value = device->bar2_register;
        call.status = pattern_fails(device->bar2_read, bar2_reads_[index]++)
                          ? device->bar2_read.failure
                          : SDK_SUCCESS;
    }
    // A failed read still answers the register's value: the caller must look at the status.
    *status = call.status;
    record(call);
    return call.value;
}

// Finds the device by bus and slot alone: the IDs in the record are not checked, and SDK_ANY is
// not treated as a wildcard here.
sdk_status bus::open(device_location *location, sdk_handle *handle) {
    sdk_call call{};
    call.kind = call_kind::open;
    call.location = *location;
    call.status = UNLISTED;
    int index = 0;
    const device_description *device =
        device_at(location->bus_number, location->slot_number, &index);
    if (device != nullptr) {
        call.status =
            pattern_fails(device->open, opens_[index]++) ? device->open.failure : SDK_SUCCESS;
        if (call.status == SDK_SUCCESS) {
            // Only successful opens take a number, and closing does not give it back: from a base
            // of 100, open, close, open yields 100 and then 101. A stale handle therefore never
            // matches a newer one.
            call.value = description_.handle_base + successful_opens_++;
            *handle = call.value;
            if (open_count_ == OPEN_CAPACITY) {
                // The caller still receives success and a handle, but the handle is not in the
                // table, so using it later is reported as not open.
                report(violation_kind::too_many_open, call.kind, call.value, 0);
            } else {
                open_[open_count_++] = {call.value, index, window_base_of(*device)};
            }
        } else if ((device->quirks & HANDLE_ON_FAILED_OPEN) != 0) {
            *handle = 0xBAD00000U + opens_[index];
        }
    }
    record(call);
    return call.status;
}

sdk_status bus::close(sdk_handle handle) {
    sdk_call call{};
    call.kind = call_kind::close;
    call.handle = handle;
    // The status comes from the pattern alone. The handle leaves the table whether the close
    // succeeds or fails, so a second attempt after a failure counts as closing a handle that is
    // not open.
    call.status =
        pattern_fails(description_.close, closes_++) ? description_.close.failure : SDK_SUCCESS;
    bool was_open = false;
    for (int entry = 0; entry < open_count_; ++entry) {
        if (open_[entry].handle == handle) {
            // The last entry fills the gap, so the table stays dense but loses its order, and
            // pointers obtained from opened no longer hold.
            open_[entry] = open_[--open_count_];
            was_open = true;
            break;
        }
    }
    if (!was_open) {
        report(violation_kind::handle_not_open, call.kind, handle, 0);
    }
    record(call);
    return call.status;
}

const bus::open_device *bus::checked_port_access(call_kind call, sdk_handle handle, uint32_t port) {
    const open_device *device = opened(handle);
    if (device == nullptr) {
        report(violation_kind::handle_not_open, call, handle, port);
        return nullptr;
    }
    // The upper limit matters for a window that straddles the end of I/O space: with a base of
    // 0xFFF4 the 16 ports would reach 0x10003, but 0x10000 and above are refused.
    if (port < device->window_base || port >= device->window_base + WINDOW_PORTS ||
        port > HIGHEST_PORT) {
        report(violation_kind::port_outside_window, call, handle, port);
        return nullptr;
    }
    return device;
}

// The port must already have passed checked_port_access, because the offset indexes 16-entry
// arrays.
bool bus::read_byte(const open_device &device, uint32_t port, uint8_t *byte) {
    const port_program &program = description_.devices[device.device].ports;
    const uint32_t offset = port - device.window_base;
    // Failed reads count too, so they also advance a moving byte at the same offset.
    const uint32_t reads = port_reads_[device.device][offset]++;
    if (((program.failing >> offset) & 1U) != 0 && pattern_fails(program.read_failures, reads)) {
        return false;
    }
    uint32_t value = program.value[offset];
    if (((program.moving >> offset) & 1U) != 0) {
        // With value 10, step 1 and move_reads 2, successive reads give 10, 11, 12, 12. The sum is
        // cut to eight bits afterwards, so 255 plus 1 reads as 0.
        const uint32_t moves = reads < program.move_reads ? reads : program.move_reads;
        value += moves * program.step;
    }
    *byte = static_cast<uint8_t>(value);
    return true;
}

sdk_status bus::port_read(sdk_handle handle, uint32_t port, uint32_t access_size, uint32_t *value) {
    sdk_call call{};
    call.kind = call_kind::port_read;
    call.handle = handle;
    call.port = port;
    call.access_size = access_size;
    call.status = UNLISTED;
    const open_device *device = checked_port_access(call.kind, handle, port);
    uint8_t byte = 0;
    const uint8_t quirks = device == nullptr ? 0 : description_.devices[device->device].quirks;
    if (device != nullptr && read_byte(*device, port, &byte)) {
        call.status = SDK_SUCCESS;
        // The log takes the plain byte, before the quirk adds high bits: for 0x80 the caller may
        // get 0xA5A5A580 while the log shows 0x80.
        call.value = byte;
        *value = (quirks & HIGH_BITS_ON_READ) != 0 ? 0xA5A5A500U | byte : byte;
    } else {
        call.status = device == nullptr
                          ? UNLISTED
                          : description_.devices[device->device].ports.read_failures.failure;
        // Without this quirk a failed read leaves the caller's variable alone. A handle that is
        // not open, or a port outside the window, has no quirks and so never writes.
        if ((quirks & VALUE_ON_FAILED_READ) != 0) {
            *value = 0xC3;
        }
    }
    record(call);
    return call.status;
}

sdk_status bus::port_write(sdk_handle handle, uint32_t port, uint32_t access_size,
                           uint32_t *value) {
    sdk_call call{};
    call.kind = call_kind::port_write;
    call.handle = handle;
    call.port = port;
    call.access_size = access_size;
    call.value = *value;
    // Called only for the violation it may report: the status below follows the write pattern
    // whatever the check finds. The written byte goes to the log and does not change what later
    // reads of the port return.
    checked_port_access(call.kind, handle, port);
    // One counter serves the writes of all devices, unlike reads, which are counted per device and
    // offset.
    call.status = pattern_fails(description_.port_write, port_writes_++)
                      ? description_.port_write.failure
                      : SDK_SUCCESS;
    record(call);
    return call.status;
}

uint32_t bus::tick() {
    sdk_call call{};
    call.kind = call_kind::tick;
    // The answer is taken before the clock moves, so the first read gives the start value. From 0
    // with steps 5 and 10, reads give 0, 5, 15, 20; past 32 bits the clock wraps to 0, as the real
    // tick count does.
    call.value = clock_;
    call.status = SDK_SUCCESS;
    if (description_.clock_step_count != 0) {
        clock_ += description_.clock_steps[clock_reads_ % description_.clock_step_count];
    }
    ++clock_reads_;
    record(call);
    return call.value;
}

// Ignores positions outside the arrays. The read counters are kept, so a moving byte continues
// from the new value plus the steps it has already made.
void bus::set_port_byte(int device, int offset, uint8_t value) {
    if (device >= 0 && device < MAX_DEVICES && offset >= 0 && offset < WINDOW_PORTS) {
        description_.devices[device].ports.value[offset] = value;
    }
}

} // namespace model
