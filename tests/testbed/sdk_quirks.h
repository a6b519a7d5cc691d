/* SPDX-License-Identifier: MIT */
// How an SDK may answer beyond what the hardware says, each within what its contract leaves
// open: it writes where it need not (a handle on a failed open, a value on a failed port read,
// bits 8 to 31 on a good one, a scribbled location on a failed search), a per-index search hands
// back another index than the one asked, handles are numbered from wherever the SDK likes. A
// library must read only what the contract says is valid; these are the ways a real SDK, or a
// future one, may test that.
#ifndef ZELK_TESTBED_SDK_QUIRKS_H
#define ZELK_TESTBED_SDK_QUIRKS_H

#include "sdk/bridge_sdk.h"

#include <cstdint>
#include <string>

namespace zelk_sim {

// `quirk NAME`: what the SDK writes where it need not.
enum sdk_quirk : uint8_t {
    quirk_handle_on_failed_open = 1,   // handle-on-failed-open
    quirk_value_on_failed_read = 2,    // value-on-failed-read
    quirk_high_bits_on_read = 4,       // high-bits-on-read
    quirk_location_on_failed_find = 8, // location-on-failed-find
};

// What the quirks write. A failed read's value has bit 7 set: taken for a status byte, it says
// "ready". The scribbled location names no device.
constexpr sdk_handle FAILED_OPEN_HANDLE_BASE = 0xBAD00000; // plus the opens counted so far
constexpr uint32_t FAILED_READ_VALUE = 0xC3;
constexpr uint32_t READ_HIGH_BITS = 0xA5A5A500;
constexpr uint32_t SCRIBBLED_BUS_NUMBER = 0xBAD;
constexpr uint32_t SCRIBBLED_SLOT_NUMBER = 0x5A;

// What a per-index search leaves in the caller's index variable: a number of its own (`N`),
// or the index asked raised or lowered by some (`+N`, `-N`), modulo 2^32.
struct index_hand_back {
    enum class shift : uint8_t { none, up, down };
    shift moved = shift::none;
    uint32_t value = 0;

    uint32_t applied_to(uint32_t asked) const;
};

// `N`, `+N` or `-N`; throws statement_error.
index_hand_back parse_hand_back(const std::string &word);

// The quirks' writes once an operation has answered `status`; a null pointer gets nothing.
void find_quirks(uint8_t quirks, sdk_status status, uint32_t asked, device_location *location);
void open_quirks(uint8_t quirks, sdk_status status, uint64_t opens, sdk_handle *handle);
void port_read_quirks(uint8_t quirks, sdk_status status, uint32_t *value);

} // namespace zelk_sim

#endif
