/* SPDX-License-Identifier: MIT */
// A recording fake of the bridge SDK and of the tick counter, shared by the unit tests. Each
// test scripts a bus (devices, statuses, register values, port replies) and afterwards reads
// the exact sequence of SDK calls and tick reads that the library made.
#ifndef ZELK_TESTS_FAKE_SDK_H
#define ZELK_TESTS_FAKE_SDK_H

#include "sdk/bridge_sdk.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fake {

constexpr sdk_status FAILURE = 0x201; // any status other than SDK_SUCCESS

enum class call_kind { find, config_read, open, close, port_read, port_write, tick };

struct sdk_call {
    call_kind kind;
    device_location location; // find (as passed in), open
    uint32_t request = 0;     // find: the request value as passed in
    uint32_t bus = 0;         // config_read
    uint32_t slot = 0;        // config_read
    uint32_t offset = 0;      // config_read
    sdk_handle handle = 0;    // close, port_read, port_write
    uint32_t port = 0;        // port_read, port_write
    uint32_t access_size = 0; // port_read, port_write
    uint32_t value = 0;       // port_write: the value passed
};

// A compact, readable form: "count 9050/10B5", "find 3", "config 2:5 0x2C", "open 2:5",
// "close 7", "read 7 0x107", "write 7 0x10F 0x05", "tick".
std::string describe(const sdk_call &call);

struct device {
    uint32_t vendor_id = 0x10B5;
    uint32_t device_id = 0x9050;
    uint32_t bus = 0;
    uint32_t slot = 0;
    uint32_t subsystem_register = 0x249610B5; // register 0x2C
    uint32_t bar2_register = 0x0000E001;      // register 0x18
    sdk_status find_status = SDK_SUCCESS;     // per-index search at this device's index
    sdk_status subsystem_status = SDK_SUCCESS;
    sdk_status bar2_status = SDK_SUCCESS;
    sdk_status open_status = SDK_SUCCESS;
    sdk_handle handle = 0; // given by a successful open
};

struct port_reply {
    sdk_status status = SDK_SUCCESS;
    uint32_t value = 0;
};

struct bus_state {
    // The SDK's any-device list, in index order.
    std::vector<device> devices;
    // The counting search answers this status; on success the count of matching devices,
    // unless count_override replaces it.
    sdk_status count_status = SDK_SUCCESS;
    std::optional<uint32_t> count_override;
    // What a per-index search leaves in the caller's index variable (default: unchanged).
    std::function<uint32_t(uint32_t)> index_after_find;
    // Port reads: port_reader when set, else port_values (0 for ports not listed), success.
    std::function<port_reply(sdk_handle, uint32_t)> port_reader;
    std::map<uint32_t, uint8_t> port_values;
    sdk_status port_write_status = SDK_SUCCESS;
    // The tick counter: each read answers `ticks`, then adds `tick_step`.
    uint32_t ticks = 0;
    uint32_t tick_step = 0;

    std::vector<sdk_call> calls;
};

// The one fake bus, reset by reset().
bus_state &bus();
void reset();

// One read of the test clock: answers `ticks`, then adds `tick_step`, and records the read among
// the calls, so a trace shows exactly when the library looked at the clock. The library's
// GetTickCount is this (fake_clock.cpp, fake_clock_windows.cpp).
uint32_t read_ticks();

// Calls recorded so far, described; clears nothing.
std::vector<std::string> trace();
// Recorded calls of one kind.
std::vector<sdk_call> calls_of(call_kind kind);
void clear_calls();

// A board the library accepts: a 9050 bridge with the board's subsystem ID and I/O window
// `io_base`, at a bus/slot derived from `tag`, opened with handle 100 + tag.
device counter_board(uint32_t tag, uint16_t io_base);

} // namespace fake

#endif
