/* SPDX-License-Identifier: MIT */
// The bridge SDK calls the doctor's own copy of the library makes (linked_library.h), recorded
// while the doctor asks for it. The recording provider (recording_provider.h) forwards each call
// to the provider the process loaded and records it here with its arguments, status and results;
// the doctor reads what discovery did from the record.
#ifndef ZELK_TOOLS_SDK_RECORDING_H
#define ZELK_TOOLS_SDK_RECORDING_H

#include <cstdint>
#include <vector>

namespace zelk_tool {

enum class sdk_operation { find, read_config, open, close, port_read, port_write };

// The name a provider exports the operation under: "PlxPciDeviceFind", ...
const char *operation_name(sdk_operation operation);

// The IDs and numbers of a location record.
struct recorded_location {
    uint32_t vendor_id = 0;
    uint32_t device_id = 0;
    uint32_t bus_number = 0;
    uint32_t slot_number = 0;
};

// One call. Each operation fills the fields it has; the others keep their zeros.
struct sdk_call {
    sdk_operation operation = sdk_operation::find;
    uint32_t status = 0;
    bool succeeded = false; // the status is the SDK's one success
    bool missing = false;   // the provider lacks the operation: nothing answered, the status says
                            // nothing

    // find and open: the location record handed in; read_config: its bus and slot.
    recorded_location location;
    // find: the record as the call left it, the request handed in (the index, unless it asked
    // for the number of matches) and the request afterwards (the number, or the index handed
    // back).
    recorded_location found;
    bool count_request = false;
    uint32_t request = 0;
    uint32_t answer = 0;

    uint32_t offset = 0; // read_config: the register
    uint32_t port = 0;   // port_read, port_write
    uint32_t value = 0;  // read_config and port_read: what was read; port_write: what was written
    uint64_t handle = 0; // open: the handle it gave; close and port accesses: the one handed in
};

// Records every SDK call of the doctor's copy of the library from its construction to its
// destruction. One at a time.
class sdk_recording {
public:
    sdk_recording();
    ~sdk_recording();
    sdk_recording(const sdk_recording &) = delete;
    sdk_recording &operator=(const sdk_recording &) = delete;

    std::vector<sdk_call> calls() const;

private:
    friend void record_sdk_call(const sdk_call &call);
    std::vector<sdk_call> calls_;
};

// Adds the call to the recording that runs; nothing while none does.
void record_sdk_call(const sdk_call &call);

} // namespace zelk_tool

#endif
