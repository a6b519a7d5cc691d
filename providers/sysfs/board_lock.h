/* SPDX-License-Identifier: MIT */
// One program drives a board at a time: while a process has a board open it holds an
// exclusive record lock (fcntl F_SETLK) over the whole of the board's resource2, and a second
// program's open fails as busy instead of mixing its port accesses into the first one's counts.
// The lock belongs to the process, not to the open file: a child forked without exec inherits
// the descriptor but not the lock, so it never holds a board it did not open, and the lock ends
// with the process, so no program can leave a board locked behind it. The price of that kind of
// lock: a process drops it by closing any descriptor of the file, so the backend opens each
// board once per process and never a second descriptor of a board it holds (open_devices.h).
#ifndef ZELK_SDK_SYSFS_BOARD_LOCK_H
#define ZELK_SDK_SYSFS_BOARD_LOCK_H

#include "sysfs/sysfs_problem.h"

#include <cstddef>
#include <cstdint>

// Which file a descriptor is open on, so two opens of one board in one process can share one
// descriptor and its lock.
struct file_identity {
    uint64_t device;
    uint64_t inode;
};

// Opens the resource2 file at `path` for reading and writing, refusing anything but a regular
// file, and tells which file it is.
sysfs_problem open_board_file(const char *path, int *descriptor, file_identity *identity);

// Takes the exclusive lock without waiting: sysfs_busy when another process holds it. A file
// system that has no record locks leaves the board unlocked rather than unusable.
sysfs_problem lock_board_file(int descriptor);

constexpr size_t LOCK_HOLDER_COMMAND_SIZE = 17; // /proc/PID/comm: 15 characters and a newline

struct lock_holder {
    int32_t pid; // 0 when the holder is not known
    char command[LOCK_HOLDER_COMMAND_SIZE];
};

// Who holds the record lock on the file, from /proc/locks and /proc/PID/comm; false when no
// holder is listed there. `locks_text` is the content of /proc/locks, passed in so it can be
// tested.
bool find_lock_holder(const char *locks_text, const file_identity &file, lock_holder *holder);

// The same, reading /proc/locks and the holder's command name.
bool lock_holder_of(const file_identity &file, lock_holder *holder);

#endif
