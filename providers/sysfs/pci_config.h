/* SPDX-License-Identifier: MIT */
// Reads of a device's PCI configuration space through its `config` file. Without privileges
// the kernel lets the first 64 bytes be read, which hold every register that discovery needs.
#ifndef ZELK_SDK_SYSFS_PCI_CONFIG_H
#define ZELK_SDK_SYSFS_PCI_CONFIG_H

#include "hardware/counter_board.h"
#include "sysfs/sysfs_problem.h"

#include <cstdint>

// The 32-bit register at `offset` of device folder `device` under `root`: four bytes read in
// one go and put together little-endian, as PCI stores them, whatever the host's byte order.
sysfs_problem read_config_register(const char *root, const char *device, uint32_t offset,
                                   uint32_t *value);

#endif
