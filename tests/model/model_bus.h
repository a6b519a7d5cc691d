/* SPDX-License-Identifier: MIT */
// A model PCI bus built from a bus_description: it answers the six bridge SDK operations and
// the tick counter deterministically, records every call, and keeps the books that show an
// access the library must never make (a port outside an open board's window, a handle that is
// not open). Two buses built from one description answer one sequence of calls alike, which is
// what lets the library and the reference model run side by side. Nothing here allocates.
#ifndef ZELK_TESTS_MODEL_MODEL_BUS_H
#define ZELK_TESTS_MODEL_MODEL_BUS_H

#include "bus_description.h"

#include <cstdint>

namespace model {

enum class call_kind : uint8_t { find, config_read, open, close, port_read, port_write, tick };

// One call as the caller made it, with the bus's answer. Trivial, so that the bus's record of
// calls costs nothing until it is written.
struct sdk_call {
    call_kind kind;
    device_location location; // find, open: as passed in
    uint32_t request;         // find: as passed in
    uint32_t bus;             // config_read
    uint32_t slot;            // config_read
    uint32_t offset;          // config_read
    sdk_handle handle;        // close, port_read, port_write
    uint32_t port;            // port_read, port_write
    uint32_t access_size;     // port_read, port_write
    uint32_t value;           // port_write: as passed; port_read: byte answered; tick
    sdk_status status;        // the status answered (config_read: written back)
};

bool same_call(const sdk_call &left, const sdk_call &right);

// Writes a one-line description ("read 100 0x0107 -> 0x2A", "tick -> 21") into `text`.
void describe_call(const sdk_call &call, char *text, int size);

enum class violation_kind : uint8_t {
    port_outside_window, // through an open handle, outside its 16 ports or past 0xFFFF
    handle_not_open,     // a port access or a close through a handle not open
    too_many_calls,      // more calls between two clear_calls() than the record holds
    too_many_open,       // more handles open at once than any discovery can leave open
};

struct violation {
    violation_kind kind;
    call_kind call;
    sdk_handle handle;
    uint32_t port;
};

void describe_violation(const violation &found, char *text, int size);

class bus {
public:
    static constexpr int CALL_CAPACITY = 1024;
    static constexpr int VIOLATION_CAPACITY = 8;
    static constexpr int OPEN_CAPACITY = 64;

    explicit bus(const bus_description &description);

    sdk_status find(device_location *location, uint32_t *request);
    uint32_t config_read(uint32_t bus_number, uint32_t slot_number, uint32_t offset,
                         sdk_status *status);
    sdk_status open(device_location *location, sdk_handle *handle);
    sdk_status close(sdk_handle handle);
    sdk_status port_read(sdk_handle handle, uint32_t port, uint32_t access_size, uint32_t *value);
    sdk_status port_write(sdk_handle handle, uint32_t port, uint32_t access_size, uint32_t *value);
    uint32_t tick();

    // Changes to the bus between two calls of the library.
    void advance_clock(uint32_t milliseconds) { clock_ += milliseconds; }
    void set_port_byte(int device, int offset, uint8_t value);

    int call_count() const { return call_count_; }
    const sdk_call &call(int index) const { return calls_[index]; }
    void clear_calls() { call_count_ = 0; }

    int violation_count() const { return violation_count_; }
    const violation &violation_at(int index) const { return violations_[index]; }

    // Handles opened and not closed since the bus was built.
    int open_handle_count() const { return open_count_; }
    sdk_handle open_handle(int index) const { return open_[index].handle; }

private:
    struct open_device {
        sdk_handle handle;
        int device;
        uint32_t window_base;
    };

    void record(const sdk_call &call);
    void report(violation_kind kind, call_kind call, sdk_handle handle, uint32_t port);
    const device_description *device_at(uint32_t bus_number, uint32_t slot_number,
                                        int *index) const;
    const open_device *opened(sdk_handle handle) const;
    const open_device *checked_port_access(call_kind call, sdk_handle handle, uint32_t port);
    bool read_byte(const open_device &device, uint32_t port, uint8_t *byte);
    void rewrite_index(uint32_t *request);

    bus_description description_;
    uint32_t clock_;
    uint32_t clock_reads_ = 0;
    uint32_t count_searches_ = 0;
    uint32_t index_searches_ = 0;
    uint32_t closes_ = 0;
    uint32_t port_writes_ = 0;
    uint32_t successful_opens_ = 0;
    uint32_t finds_[MAX_DEVICES] = {};
    uint32_t subsystem_reads_[MAX_DEVICES] = {};
    uint32_t bar2_reads_[MAX_DEVICES] = {};
    uint32_t opens_[MAX_DEVICES] = {};
    uint32_t port_reads_[MAX_DEVICES][WINDOW_PORTS] = {};

    sdk_call calls_[CALL_CAPACITY];
    int call_count_ = 0;
    violation violations_[VIOLATION_CAPACITY] = {};
    int violation_count_ = 0;
    open_device open_[OPEN_CAPACITY] = {};
    int open_count_ = 0;
};

} // namespace model

#endif
