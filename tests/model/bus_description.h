/* SPDX-License-Identifier: MIT */
// The description of one model PCI bus: its devices, how each answers the bridge SDK, its port
// bytes and its clock. Plain fixed-size data, so that a description can be built, copied and
// decoded without touching the heap.
#ifndef ZELK_TESTS_MODEL_BUS_DESCRIPTION_H
#define ZELK_TESTS_MODEL_BUS_DESCRIPTION_H

#include "sdk/bridge_sdk.h"

#include <cstdint>

namespace model {

constexpr int MAX_DEVICES = 12;
constexpr int WINDOW_PORTS = 16; // four channels of four one-byte registers
constexpr int PATTERN_PERIOD = 7;

// Which calls of one kind fail: the k-th call (from 0) fails when bit (k mod 7) of fail_mask is
// set, answering `failure` (never SDK_SUCCESS).
struct status_pattern {
    uint8_t fail_mask = 0;
    sdk_status failure = 0x201;
};

constexpr bool pattern_fails(const status_pattern &pattern, uint32_t call_number) {
    return ((pattern.fail_mask >> (call_number % PATTERN_PERIOD)) & 1U) != 0;
}

// How an SDK that misbehaves within its contract may still write where it need not.
enum quirk : uint8_t {
    HANDLE_ON_FAILED_OPEN = 1,   // a failed open still writes a (useless) handle
    VALUE_ON_FAILED_READ = 2,    // a failed port read still writes a value
    HIGH_BITS_ON_READ = 4,       // a successful port read sets bits 8 to 31 of the destination
    LOCATION_ON_FAILED_FIND = 8, // a failed per-index search still scribbles over the record
};

// The bytes a device's 16-port window answers. The byte at an offset is `value[offset]`; an
// offset in `moving` adds `step` at each of its first `move_reads` reads, then holds still.
// An offset in `failing` fails the reads that `read_failures` picks (counted per offset).
struct port_program {
    uint8_t value[WINDOW_PORTS] = {};
    uint16_t moving = 0;
    uint8_t step = 1;
    uint8_t move_reads = 255;
    uint16_t failing = 0;
    status_pattern read_failures;
};

struct device_description {
    uint32_t vendor_id = 0x10B5;
    uint32_t device_id = 0x9050;
    uint32_t bus = 0;
    uint32_t slot = 0;
    uint32_t subsystem_register = 0x249610B5; // configuration register 0x2C
    uint32_t bar2_register = 0x0000E001;      // configuration register 0x18
    status_pattern find;                      // per-index searches that name this device
    status_pattern subsystem_read;
    status_pattern bar2_read;
    status_pattern open;
    uint8_t quirks = 0;
    port_program ports;
};

// What a per-index search leaves in the caller's index variable.
enum class index_rewrite_kind : uint8_t { keep, lower_by, raise_by, set_to };
constexpr int INDEX_REWRITE_KINDS = 4;

struct index_rewrite {
    index_rewrite_kind kind = index_rewrite_kind::keep;
    uint32_t value = 0;
};

constexpr int MAX_INDEX_REWRITES = 4;
constexpr int MAX_CLOCK_STEPS = 4;

struct bus_description {
    uint8_t device_count = 0;
    device_description devices[MAX_DEVICES];
    status_pattern count_search;
    bool count_overridden = false; // the counting search answers count_override, not the truth
    uint32_t count_override = 0;
    // Applied in turn to the per-index searches of the run; none means the index is kept.
    uint8_t index_rewrite_count = 0;
    index_rewrite index_rewrites[MAX_INDEX_REWRITES];
    // Successful opens hand out handle_base + the number of earlier successful opens on the
    // bus, so that no two opens of one run give the same handle.
    uint32_t handle_base = 100;
    status_pattern close;
    status_pattern port_write;
    // The clock answers clock_start, then adds the steps in turn after each read.
    uint32_t clock_start = 0;
    uint8_t clock_step_count = 0;
    uint32_t clock_steps[MAX_CLOCK_STEPS] = {};
};

} // namespace model

#endif
