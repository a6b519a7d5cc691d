/* SPDX-License-Identifier: MIT */
// A device's I/O window, from its `resource` file: one line per resource, "start end flags" in
// hexadecimal, the third line (index 2) for base address register 2.
#ifndef ZELK_SDK_SYSFS_IO_WINDOW_H
#define ZELK_SDK_SYSFS_IO_WINDOW_H

#include "sysfs/sysfs_problem.h"

#include <cstdint>

constexpr uint32_t WINDOW_RESOURCE_LINE = 2; // base address register 2

// The kernel's resource flags this backend looks at.
constexpr uint64_t RESOURCE_IO = 0x00000100;
constexpr uint64_t RESOURCE_DISABLED = 0x10000000;
constexpr uint64_t RESOURCE_UNSET = 0x20000000;

struct io_window {
    uint64_t start; // first port of the window; resource2 offset 0
    uint64_t end;   // last port, inclusive
    uint64_t flags;
};

// Parses the text of a resource file. On success the window is an I/O window with an address:
// the I/O flag is set, the kernel has not marked it unset or disabled, and start <= end. On
// any other outcome *window still holds whatever the line said, for diagnosis.
sysfs_problem parse_io_window(const char *resource_text, io_window *window);

// Reads and parses `resource` of device folder `device` under `root`.
sysfs_problem read_io_window(const char *root, const char *device, io_window *window);

// True when `port` lies inside the window.
bool window_holds(const io_window &window, uint32_t port);

#endif
