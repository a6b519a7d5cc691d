// The small fixed table of open devices that handles name. A handle carries its entry's
// position and a generation that grows with every close, so a handle kept past its close
// names no device, even once another device has taken the entry.
#ifndef ZELK_SDK_SYSFS_OPEN_DEVICES_H
#define ZELK_SDK_SYSFS_OPEN_DEVICES_H

#include "sdk/bridge_sdk.h"
#include "sdk/sysfs/io_window.h"
#include "sdk/sysfs/sysfs_problem.h"

#include <cstdint>

// Eight boards at most are kept by the library; the rest leaves room for other callers.
constexpr uint32_t MOST_OPEN_DEVICES = 16;

struct open_device {
    int descriptor; // resource2, open for reading and writing
    io_window window;
};

// Takes over `descriptor`; on success *handle names the new entry. Never answers handle 0.
sysfs_problem add_open_device(int descriptor, const io_window &window, sdk_handle *handle);

// The entry a handle names, or null when it names no open device.
const open_device *find_open_device(sdk_handle handle);

// Closes the entry's descriptor and frees it; sysfs_not_open when the handle names none.
sysfs_problem remove_open_device(sdk_handle handle);

// How many devices are open now.
uint32_t open_device_count();

#endif
