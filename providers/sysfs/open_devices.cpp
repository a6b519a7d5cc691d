// SPDX-License-Identifier: MIT
#include "sysfs/open_devices.h"

#include "sysfs/board_lock.h"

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

// The board entry for the file `descriptor` is open on, taking over the descriptor: closed
// when the process already has the board open, locked when it opens the board first.
sysfs_problem share_board(int descriptor, const file_identity &file, uint32_t *position) {
    *position = board_entry_for(file);
    if (*position == MOST_OPEN_DEVICES) {
        (void)close(descriptor);
        return problem_of(sysfs_open_table_full);
    }
    shared_board &board = board_files[*position];
    if (board.handles > 0) {
        (void)close(descriptor);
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

} // namespace

sysfs_problem open_board(const char *path, const io_window &window, sdk_handle *handle) {
    uint32_t position = 0;
    table_entry *entry = free_entry(&position);
    if (entry == nullptr) {
        return problem_of(sysfs_open_table_full);
    }
    int descriptor = -1;
    file_identity file{};
    sysfs_problem problem = open_board_file(path, &descriptor, &file);
    uint32_t board = 0;
    if (!is_problem(problem)) {
        problem = share_board(descriptor, file, &board);
    }
    if (is_problem(problem)) {
        return problem;
    }
    entry->in_use = true;
    entry->board = board;
    entry->device = {board_files[board].descriptor, window};
    *handle = handle_of(position);
    return SYSFS_NO_PROBLEM;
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
