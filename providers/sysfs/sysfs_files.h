/* SPDX-License-Identifier: MIT */
// The files the backend reads: where the PCI devices folder is, and whole reads and writes at
// an offset, each failure reported as a sysfs_problem.
#ifndef ZELK_SDK_SYSFS_SYSFS_FILES_H
#define ZELK_SDK_SYSFS_SYSFS_FILES_H

#include "sysfs/sysfs_problem.h"

#include <cstddef>
#include <cstdint>

constexpr const char *DEFAULT_SYSFS_ROOT = "/sys/bus/pci/devices";
constexpr const char *SYSFS_ROOT_VARIABLE = "ZELK_SYSFS_ROOT";
constexpr size_t SYSFS_PATH_SIZE = 4096;

// The folder whose entries are the PCI devices: ZELK_SYSFS_ROOT when set and not empty, else
// /sys/bus/pci/devices. The variable is read with secure_getenv, so a setuid or otherwise
// privileged process ignores it and cannot be pointed at files of someone's choosing.
const char *sysfs_root();

// True when ZELK_SYSFS_ROOT chose the root.
bool sysfs_root_from_variable();

// True when ZELK_SYSFS_ROOT is set but this process ignores it for being privileged.
bool sysfs_root_variable_ignored();

// Writes "<root>/<device>/<file>" into `path`; sysfs_path_too_long when it does not fit.
sysfs_problem device_file_path(const char *root, const char *device, const char *file,
                               sysfs_file kind, char *path, size_t size);

// Opens `path` without waiting (a FIFO in its place must not hang the caller) and keeps the
// descriptor only when it is a regular file, as every sysfs attribute is; anything else is
// sysfs_not_regular. `flags` are O_RDONLY or O_RDWR.
sysfs_problem open_regular_file(const char *path, sysfs_file kind, int flags, int *descriptor);

// Reads exactly `size` bytes at `offset`; a shorter read is sysfs_short_read.
sysfs_problem read_file_at(const char *path, sysfs_file kind, uint64_t offset, void *buffer,
                           size_t size);

// Reads at most `size` - 1 bytes from the start of a small text file and zero-terminates them.
sysfs_problem read_text_file(const char *path, sysfs_file kind, char *text, size_t size);

// pread and pwrite of exactly `size` bytes on an open descriptor, retried on EINTR.
sysfs_problem read_descriptor_at(int descriptor, sysfs_file kind, uint64_t offset, void *buffer,
                                 size_t size);
sysfs_problem write_descriptor_at(int descriptor, sysfs_file kind, uint64_t offset,
                                  const void *buffer, size_t size);

#endif
