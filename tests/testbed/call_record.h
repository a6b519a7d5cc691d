/* SPDX-License-Identifier: MIT */
// One call a program made of the simulated bus, as its record keeps it: the operation, what was
// passed in, and what the bus answered.
#ifndef ZELK_TESTBED_CALL_RECORD_H
#define ZELK_TESTBED_CALL_RECORD_H

#include "sdk/bridge_sdk.h"

#include <cstdint>
#include <string>

namespace zelk_sim {

enum class call_kind { find, config_read, open, close, port_read, port_write, tick };

struct call_record {
    call_kind kind = call_kind::tick;
    device_location location{}; // find and open: as passed in
    uint32_t request = 0;       // find: as passed in (SDK_COUNT_REQUEST or an index)
    uint32_t bus = 0;           // config_read
    uint32_t slot = 0;          // config_read
    uint32_t offset = 0;        // config_read
    sdk_handle handle = 0;      // close, port_read, port_write; open: the handle given
    uint32_t port = 0;          // port_read, port_write
    uint32_t access_size = 0;   // port_read, port_write
    uint32_t value = 0;         // port_write: as passed; port_read, config_read, tick: answered
    sdk_status status = SDK_SUCCESS; // what the operation returned (config_read: in *status)
};

// A compact, readable form: "count 9050/10B5 any:any ''", "find 3 9050/10B5 any:any ''",
// "config 2:5 0x2C", "open 2:5", "close 65537", "read 65537 0xE107",
// "write 65537 0xE10F 0x05", "tick"; an access size other than 8-bit adds " size 0x..".
std::string describe(const call_record &call);

// The same with what the bus answered: "read 65537 0xE107 -> 0x80", "config 2:5 0x2C ->
// 0x249610B5", "open 2:5 -> handle 65537", "tick -> 20", "close 65537 -> ok"; a failed call
// "-> FAILS 0x7A01".
std::string describe_with_answer(const call_record &call);

} // namespace zelk_sim

#endif
