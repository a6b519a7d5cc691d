/* SPDX-License-Identifier: MIT */
// The small fixed tables of open devices that handles name. A handle carries its entry's
// position and a generation that grows with every close, so a handle kept past its close
// names no device, even once another device has taken the entry.
//
// A process opens each board's resource2 once, whatever the number of handles to it: a second
// open of the same board (a rediscovery, a handle the caller lost) shares the descriptor and
// its lock, without a second descriptor of the file, whose close would drop the process's
// record lock (board_lock.h). The descriptor closes, and the lock ends, with the board's last
// handle.
#ifndef ZELK_SDK_SYSFS_OPEN_DEVICES_H
#define ZELK_SDK_SYSFS_OPEN_DEVICES_H

#include "sdk/bridge_sdk.h"
#include "sysfs/io_window.h"
#include "sysfs/sysfs_problem.h"

#include <cstdint>

// Eight boards at most are kept by the library; the rest leaves room for other callers.
constexpr uint32_t MOST_OPEN_DEVICES = 16;

struct open_device {
    int descriptor; // resource2, open for reading and writing, shared by the board's handles
    io_window window;
};

// Opens the board whose resource2 is at `path`, or shares this process's descriptor of it;
// sysfs_busy when another process holds it. On success *handle names a new entry; never 0.
sysfs_problem open_board(const char *path, const io_window &window, sdk_handle *handle);

// True when this process has the board whose resource2 is at `path` open. Who looks into a
// board (zelk doctor) asks first: a second descriptor of it, once closed, would drop the lock.
bool board_open_here(const char *path);

// The entry a handle names, or null when it names no open device.
const open_device *find_open_device(sdk_handle handle);

// Frees the handle's entry, closing the board's descriptor with its last handle;
// sysfs_not_open when the handle names none.
sysfs_problem remove_open_device(sdk_handle handle);

// Closes this process's descriptors of every board and frees every entry, without the closes
// of PlxPciDeviceClose: for the child of a fork, whose tables and descriptors are copies of the
// parent's. A handle of the parent names no device in the child afterwards; the parent keeps its
// boards and their locks, for a lock ends only with the last descriptor of its open file.
void forget_open_devices();

// How many handles are open now, and on how many descriptors.
uint32_t open_device_count();
uint32_t open_descriptor_count();

#endif
