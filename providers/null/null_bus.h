/* SPDX-License-Identifier: MIT */
// The null provider's bus: counter boards with nothing behind them, described by a few
// settings. The provider's six operations (sdk_operations.cpp) answer from here, and a program
// that links the provider (the benchmarks) shapes the bus through the settings below instead
// of defining operations of its own.
//
// Device d of the bus, 0 <= d < devices(), is a counter board: a PCI 9050 bridge with the
// board's subsystem ID at bus BUS_NUMBER, slot d, its 16-port I/O window at
// FIRST_IO_BASE + IO_WINDOW_STRIDE * d. Every status register reads the one status byte set
// here; every count byte reads the one count byte, which holds still unless the count is set
// moving. Writes go nowhere. A porter replaces this file with the access to their hardware.
#ifndef ZELK_SDK_NULL_NULL_BUS_H
#define ZELK_SDK_NULL_NULL_BUS_H

#include <cstdint>

namespace null_bus {

// More than the library keeps (eight), so a program can show what becomes of the others.
constexpr uint32_t MAX_DEVICES = 16;

constexpr uint32_t BUS_NUMBER = 1;
constexpr uint32_t FIRST_IO_BASE = 0xE000;
constexpr uint32_t IO_WINDOW_STRIDE = 0x20;

constexpr uint8_t READY = 0x80;
constexpr uint8_t NOT_READY = 0x00;
constexpr uint8_t STILL_COUNT_BYTE = 0x5A;

// --- Settings, for the program that links the provider

// An empty bus, status bytes NOT_READY, every count byte STILL_COUNT_BYTE and still, no device
// open, no call counted.
void reset();

// Lists `count` boards, at most MAX_DEVICES (more are cut to MAX_DEVICES). Shrinking the bus
// closes nothing: a device past the new count serves no search, open or port access until it
// is listed again, but keeps its opens, which closes still undo.
void set_devices(uint32_t count);

// The byte every status register (offset 3 of a channel) reads as.
void set_status_byte(uint8_t status);

// A moving count changes by one on every count-byte read, so no two readings ever agree.
void set_count_moving(bool moving);

// Calls of the six operations since the last reset, failed ones included.
uint64_t calls();

// --- What the six operations read and change

uint32_t devices();
uint8_t status_byte();
// The byte a count register reads as; a moving count moves on with each read.
uint8_t read_count_byte();

// Opens are counted per device: each close undoes one open, and a device serves port accesses
// while it is open at least once. False for a device not listed, or a close of one not open.
bool open_device(uint32_t device);
bool close_device(uint32_t device);
bool device_open(uint32_t device);

void count_call();

} // namespace null_bus

#endif
