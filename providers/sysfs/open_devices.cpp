// SPDX-License-Identifier: MIT
#include "sysfs/open_devices.h"

#include "sysfs/board_lock.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// handle = generation × 256 + position + 1; position + 1 keeps 0 from ever being a handle.
constexpr uint32_t POSITION_BITS = 8;
constexpr uint32_t POSITION_MASK = (1U << POSITION_BITS) - 1U;
constexpr uint32_t GENERATION_LIMIT = 1U << (32U - POSITION_BITS);

struct shared_board {
    file_identity file;
    uint32_t handles; // 0: the entry is free
    int descriptor;
};

struct table_entry {
    bool in_use;
    uint32_t generation;
    uint32_t board; // position in board_files
    open_device device;
};

shared_board board_files[MOST_OPEN_DEVICES];
table_entry open_table[MOST_OPEN_DEVICES];

sdk_handle handle_of(uint32_t position) {
    return (open_table[position].generation << POSITION_BITS) | (position + 1U);
}

table_entry *entry_of(sdk_handle handle) {
    const uint32_t position_plus_one = handle & POSITION_MASK;
    if (position_plus_one == 0 || position_plus_one > MOST_OPEN_DEVICES) {
        return nullptr;
    }
    const uint32_t position = position_plus_one - 1U;
    table_entry &entry = open_table[position];
    if (!entry.in_use || handle_of(position) != handle) {
        return nullptr;
    }
    return &entry;
}

table_entry *free_entry(uint32_t *position) {
    for (*position = 0; *position < MOST_OPEN_DEVICES; ++*position) {
        if (!open_table[*position].in_use) {
            return &open_table[*position];
        }
    }
    return nullptr;
}

bool same_file(const file_identity &one, const file_identity &other) {
    return one.device == other.device && one.inode == other.inode;
}

// The board entry already open on `file`, else a free one; MOST_OPEN_DEVICES when neither.
uint32_t board_entry_for(const file_identity &file) {
    uint32_t free_position = MOST_OPEN_DEVICES;
    for (uint32_t position = 0; position < MOST_OPEN_DEVICES; ++position) {
        const shared_board &board = board_files[position];
        if (board.handles > 0 && same_file(board.file, file)) {
            return position;
        }
        if (board.handles == 0 && free_position == MOST_OPEN_DEVICES) {
            free_position = position;
        }
    }
    return free_position;
}

void release_board(uint32_t position) {
    shared_board &board = board_files[position];
    if (--board.handles == 0) {
        (void)close(board.descriptor);
        board.descriptor = -1;
    }
}

// The board entry this process has open on the file at `path`; MOST_OPEN_DEVICES when none.
// Asked before the file is opened: a second descriptor of a held board would drop the board's
// lock when it is closed.
uint32_t board_entry_open_at(const char *path) {
    struct stat facts {};
    if (stat(path, &facts) != 0) {
        return MOST_OPEN_DEVICES;
    }
    const file_identity file{static_cast<uint64_t>(facts.st_dev),
                             static_cast<uint64_t>(facts.st_ino)};
    const uint32_t position = board_entry_for(file);
    return position < MOST_OPEN_DEVICES && board_files[position].handles > 0 ? position
                                                                             : MOST_OPEN_DEVICES;
}

// The board entry for the file `descriptor` is open on, taking over the descriptor: locked when
// the process opens the board first. Should the path have come to name a board the process
// already holds since it was looked at, the new descriptor is closed, which drops the lock, and
// the lock is taken again on the board's own descriptor.
sysfs_problem share_board(int descriptor, const file_identity &file, uint32_t *position) {
    *position = board_entry_for(file);
    if (*position == MOST_OPEN_DEVICES) {
        (void)close(descriptor);
        return problem_of(sysfs_open_table_full);
    }
    shared_board &board = board_files[*position];
    if (board.handles > 0) {
        (void)close(descriptor);
        (void)lock_board_file(board.descriptor);
    } else {
        const sysfs_problem locked = lock_board_file(descriptor);
        if (is_problem(locked)) {
            (void)close(descriptor);
            return locked;
        }
        board.file = file;
        board.descriptor = descriptor;
    }
    ++board.handles;
    return SYSFS_NO_PROBLEM;
}

// The board entry of the board at `path`, opened and locked unless the process has it open.
sysfs_problem board_entry_of(const char *path, uint32_t *position) {
    *position = board_entry_open_at(path);
    if (*position < MOST_OPEN_DEVICES) {
        ++board_files[*position].handles;
        return SYSFS_NO_PROBLEM;
    }
    int descriptor = -1;
    file_identity file{};
    const sysfs_problem problem = open_board_file(path, &descriptor, &file);
    return is_problem(problem) ? problem : share_board(descriptor, file, position);
}

} // namespace

sysfs_problem open_board(const char *path, const io_window &window, sdk_handle *handle) {
    uint32_t position = 0;
    table_entry *entry = free_entry(&position);
    if (entry == nullptr) {
        return problem_of(sysfs_open_table_full);
    }
    uint32_t board = 0;
    const sysfs_problem problem = board_entry_of(path, &board);
    if (is_problem(problem)) {
        return problem;
    }
    entry->in_use = true;
    entry->board = board;
    entry->device = {board_files[board].descriptor, window};
    *handle = handle_of(position);
    return SYSFS_NO_PROBLEM;
}

bool board_open_here(const char *path) {
    return board_entry_open_at(path) < MOST_OPEN_DEVICES;
}

const open_device *find_open_device(sdk_handle handle) {
    const table_entry *entry = entry_of(handle);
    return entry == nullptr ? nullptr : &entry->device;
}

sysfs_problem remove_open_device(sdk_handle handle) {
    table_entry *entry = entry_of(handle);
    if (entry == nullptr) {
        return problem_of(sysfs_not_open);
    }
    release_board(entry->board);
    entry->in_use = false;
    entry->generation = (entry->generation + 1U) % GENERATION_LIMIT;
    return SYSFS_NO_PROBLEM;
}

void forget_open_devices() {
    for (shared_board &board : board_files) {
        if (board.handles > 0) {
            (void)close(board.descriptor);
        }
        board = shared_board{};
        board.descriptor = -1;
    }
    for (table_entry &entry : open_table) {
        if (entry.in_use) {
            entry.in_use = false;
            entry.generation = (entry.generation + 1U) % GENERATION_LIMIT;
        }
    }
}

uint32_t open_device_count() {
    uint32_t count = 0;
    for (const table_entry &entry : open_table) {
        count += entry.in_use ? 1U : 0U;
    }
    return count;
}

uint32_t open_descriptor_count() {
    uint32_t count = 0;
    for (const shared_board &board : board_files) {
        count += board.handles > 0 ? 1U : 0U;
    }
    return count;
}
