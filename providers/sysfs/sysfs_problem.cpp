// SPDX-License-Identifier: MIT
#include "sysfs/sysfs_problem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char *file_name(sysfs_file file) {
    switch (file) {
    case sysfs_file_root:
        return "devices folder";
    case sysfs_file_config:
        return "config";
    case sysfs_file_resource:
        return "resource";
    case sysfs_file_resource2:
        return "resource2";
    case sysfs_file_none:
        break;
    }
    return "";
}

const char *failure_text(const sysfs_problem &problem) {
    switch (problem.failure) {
    case sysfs_ok:
        return "no problem";
    case sysfs_root_unreadable:
        return "cannot be listed";
    case sysfs_path_too_long:
        return "path too long";
    case sysfs_file_missing:
        return "missing";
    case sysfs_permission_denied:
        return "permission denied";
    case sysfs_io_error:
        return std::strerror(problem.error_number);
    case sysfs_short_read:
        return "short read";
    case sysfs_short_write:
        return "short write";
    case sysfs_malformed_resource:
        return "no readable line for base address register 2";
    case sysfs_not_io_window:
        return "base address register 2 is not an I/O window";
    case sysfs_window_unassigned:
        return "the I/O window of base address register 2 has no address assigned";
    case sysfs_not_listed:
        return "no bridge maker's device at that location";
    case sysfs_no_such_index:
        return "no device at that index";
    case sysfs_bad_argument:
        return "bad argument";
    case sysfs_open_table_full:
        return "too many devices open";
    case sysfs_not_open:
        return "handle not open";
    case sysfs_outside_window:
        return "port outside the device's I/O window";
    case sysfs_access_size:
        return "only one-byte port accesses are supported";
    case sysfs_not_regular:
        return "not a regular file";
    case sysfs_busy:
        return "in use by another program";
    }
    return "unknown failure";
}

} // namespace

sysfs_problem problem_of(sysfs_failure failure, sysfs_file file) {
    return {failure, file, 0};
}

sysfs_problem problem_from_errno(sysfs_file file, int error_number) {
    sysfs_failure failure = sysfs_io_error;
    if (error_number == ENOENT || error_number == ENOTDIR) {
        failure = sysfs_file_missing;
    } else if (error_number == EACCES || error_number == EPERM) {
        failure = sysfs_permission_denied;
    } else if (error_number == ENAMETOOLONG) {
        failure = sysfs_path_too_long;
    }
    if (file == sysfs_file_root && failure != sysfs_permission_denied) {
        failure = sysfs_root_unreadable;
    }
    return {failure, file, error_number};
}

void describe_problem(const sysfs_problem &problem, char *text, size_t size) {
    if (size == 0) {
        return;
    }
    const char *file = file_name(problem.file);
    const char *failure = failure_text(problem);
    const bool shows_errno = problem.failure == sysfs_root_unreadable && problem.error_number != 0;
    if (shows_errno) {
        (void)std::snprintf(text, size, "%s: %s (%s)", file, failure,
                            std::strerror(problem.error_number));
    } else if (*file != '\0') {
        (void)std::snprintf(text, size, "%s: %s", file, failure);
    } else {
        (void)std::snprintf(text, size, "%s", failure);
    }
}

const char *problem_fix(const sysfs_problem &problem) {
    switch (problem.failure) {
    case sysfs_root_unreadable:
        return "check that sysfs is mounted at /sys (ZELK_SYSFS_ROOT, when set, names another "
               "folder)";
    case sysfs_permission_denied:
        if (problem.file == sysfs_file_resource2 && problem.error_number == EPERM) {
            return "run as root; a kernel in lockdown (secure boot) forbids port access even "
                   "then";
        }
        if (problem.file == sysfs_file_resource2) {
            return "run as root or install the udev rule (see docs/real-boards-linux.md)";
        }
        return "run as root";
    case sysfs_short_read:
        return problem.file == sysfs_file_config
                   ? "run as root: only the first 64 bytes are readable without privileges"
                   : "";
    case sysfs_window_unassigned:
        return "boot with the kernel parameter pci=realloc, or check the firmware's PCI "
               "resource settings";
    case sysfs_open_table_full:
        return "close other open devices first";
    case sysfs_not_regular:
        return "the PCI devices folder is not sysfs: check ZELK_SYSFS_ROOT, or that sysfs is "
               "mounted at /sys";
    case sysfs_busy:
        return "end the program that holds the board; one program at a time drives a board";
    default:
        return "";
    }
}
