/* SPDX-License-Identifier: MIT */
// One PCI device that the device program presents to the VM: its configuration space, and for
// a 9050 bridge the bridge's three base address registers, BAR2 an I/O window of 16 ports
// whose registers are those of the simulated counter board (providers/simulator/counter_channel.h).
#ifndef ZELK_KERNEL_EMULATED_DEVICE_H
#define ZELK_KERNEL_EMULATED_DEVICE_H

#include "proxy_link.h"
#include "simulator/counter_channel.h"

#include <cstdint>

constexpr uint32_t CONFIG_SPACE_SIZE = 256;
constexpr uint32_t BOARD_CHANNELS = 4;

struct device_identity {
    uint16_t vendor_id = 0;
    uint16_t device_id = 0;
    uint16_t subsystem_id = 0;
    uint32_t rates[BOARD_CHANNELS] = {}; // pulses per second at each channel's input
};

// The guest's accesses to the device's BARs, as the device program sorts them.
struct access_tally {
    uint64_t board_window = 0; // one-byte accesses inside a counter board's 16-port window
    uint64_t elsewhere = 0;    // every other access: other BARs, other devices, wider accesses
};

struct emulated_device {
    device_identity identity;
    unsigned char config[CONFIG_SPACE_SIZE] = {};
    unsigned char writable[CONFIG_SPACE_SIZE] = {}; // bits the guest may change
    zelk_sim::counter_channel channels[BOARD_CHANNELS];
    access_tally tally;
};

// Parses VENDOR:DEVICE:SUBSYSTEM[:RATE0,RATE1,RATE2,RATE3] (IDs in hexadecimal, rates in
// decimal); false if the text is not of that form.
bool parse_identity(const char *text, device_identity *identity);

// The device as at power-on: BARs unassigned, decoding off, no channel started.
void reset_device(emulated_device &device);

bool is_counter_board(const emulated_device &device);

uint32_t read_config(const emulated_device &device, uint32_t offset, int32_t length);
void write_config(emulated_device &device, uint32_t offset, uint32_t value, int32_t length);

// A BAR access at time `now` (nanoseconds); a read answers the value QEMU hands the guest.
uint64_t access_bar(emulated_device &device, const proxy_bar_access &access, bool write,
                    int64_t now);

#endif
