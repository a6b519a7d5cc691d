/* SPDX-License-Identifier: MIT */
// What the library's discovery did, as a recording of its SDK calls shows it: one counting
// search, then a per-index search for each index it walked, the configuration registers it read
// of the device that search named, and the open it tried. Pure: it reads the calls only.
#ifndef ZELK_TOOLS_DISCOVERY_RECORD_H
#define ZELK_TOOLS_DISCOVERY_RECORD_H

#include "doctor/sdk_recording.h"

#include <cstdint>
#include <vector>

namespace zelk_tool {

struct register_read {
    uint32_t offset = 0;
    uint32_t value = 0;
    uint32_t status = 0;
    bool succeeded = false;
    bool missing = false; // the provider lacks the operation that reads registers
};

// One per-index search and what followed it for the device it named.
struct discovery_visit {
    uint32_t index = 0; // the index the search asked for
    uint32_t status = 0;
    bool missing = false;             // the provider lacks the search
    bool found = false;               // the search succeeded: `device` names a device
    recorded_location device;         // as the search handed it back
    uint32_t handed_back = 0;         // the index the search left in its request
    std::vector<register_read> reads; // of that device, in order
    bool open_tried = false;
    uint32_t open_status = 0;
    bool open_missing = false; // the provider lacks the open
    bool opened = false;
};

struct discovery_record {
    bool counted = false; // a counting search was made
    uint32_t count_status = 0;
    bool count_missing = false; // the provider lacks the search that counts
    bool count_succeeded = false;
    recorded_location searched;          // what the counting search named (vendor and device ID)
    uint32_t devices = 0;                // the number of matches it answered
    std::vector<discovery_visit> visits; // in the walk's order
};

// The last discovery among the calls: the last counting search and what followed it.
discovery_record read_discovery(const std::vector<sdk_call> &calls);

} // namespace zelk_tool

#endif
