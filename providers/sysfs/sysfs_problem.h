/* SPDX-License-Identifier: MIT */
// Why a step of the sysfs backend failed, kept as data so that one walk over the bus serves both
// the SDK operations (which answer a status) and `zelk doctor` (which explains it and names a
// fix).
#ifndef ZELK_SDK_SYSFS_SYSFS_PROBLEM_H
#define ZELK_SDK_SYSFS_SYSFS_PROBLEM_H

#include "sdk/bridge_sdk.h"

#include <cstddef>
#include <cstdint>

enum sysfs_failure : uint32_t {
    sysfs_ok = 0,
    sysfs_root_unreadable,   // the devices folder cannot be listed
    sysfs_path_too_long,     // root plus device name plus file name exceed the path buffer
    sysfs_file_missing,      // ENOENT
    sysfs_permission_denied, // EACCES or EPERM
    sysfs_io_error,          // any other errno; the errno is kept
    sysfs_short_read,        // fewer bytes than asked for (an unprivileged config read past 64)
    sysfs_short_write,
    sysfs_malformed_resource, // the resource file has no parsable line for the window
    sysfs_not_io_window,      // the window is memory space, or absent
    sysfs_window_unassigned,  // the kernel left the I/O window without an address
    sysfs_not_listed,         // no listed device matches the location or the address
    sysfs_no_such_index,      // a per-index search past the last match
    sysfs_bad_argument,       // a null pointer, or SDK_ANY where a device must be named
    sysfs_open_table_full,
    sysfs_not_open,       // the handle names no open device
    sysfs_outside_window, // the port lies outside the open device's I/O window
    sysfs_access_size,    // only one-byte port accesses are made
    sysfs_not_regular,    // a FIFO, device node or folder where a sysfs attribute belongs
    sysfs_busy,           // another process holds the board's lock
};

// The last failure above: a status from SYSFS_STATUS_BASE + 1 up to SYSFS_STATUS_BASE + this is
// one of the backend's.
constexpr sysfs_failure LAST_SYSFS_FAILURE = sysfs_busy;

// The file a problem concerns.
enum sysfs_file : uint32_t {
    sysfs_file_none = 0,
    sysfs_file_root,
    sysfs_file_config,
    sysfs_file_resource,
    sysfs_file_resource2,
};

struct sysfs_problem {
    sysfs_failure failure;
    sysfs_file file;
    int error_number; // errno of the failed call, 0 when none applies
};

constexpr sysfs_problem SYSFS_NO_PROBLEM = {sysfs_ok, sysfs_file_none, 0};

inline bool is_problem(const sysfs_problem &problem) {
    return problem.failure != sysfs_ok;
}

sysfs_problem problem_of(sysfs_failure failure, sysfs_file file = sysfs_file_none);

// Classifies a failed system call on `file` by its errno.
sysfs_problem problem_from_errno(sysfs_file file, int error_number);

// Failures answer SYSFS_STATUS_BASE + their sysfs_failure: never SDK_SUCCESS, and distinct, so
// a caller that keeps the status can tell them apart.
constexpr sdk_status SYSFS_STATUS_BASE = 0x300;

inline sdk_status status_of(const sysfs_problem &problem) {
    return problem.failure == sysfs_ok ? SDK_SUCCESS : SYSFS_STATUS_BASE + problem.failure;
}

// Writes a one-line description such as "resource2: permission denied" into `text` (always
// zero-terminated, cut to `size`).
void describe_problem(const sysfs_problem &problem, char *text, size_t size);

// The remedy a user can apply, or "" when there is none to give.
const char *problem_fix(const sysfs_problem &problem);

#endif
