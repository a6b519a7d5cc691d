#include "sdk/sysfs/open_devices.h"

#include <unistd.h>

namespace {

// handle = generation × 256 + position + 1; position + 1 keeps 0 from ever being a handle.
constexpr uint32_t POSITION_BITS = 8;
// The low eight bits, 0xFF, hold position + 1.
constexpr uint32_t POSITION_MASK = (1U << POSITION_BITS) - 1U;
// 2 to the 24th: generations run from 0 to 0xFFFFFF, which fills the bits above the position.
constexpr uint32_t GENERATION_LIMIT = 1U << (32U - POSITION_BITS);

struct table_entry {
    bool in_use;
    uint32_t generation;
    open_device device;
};

table_entry open_table[MOST_OPEN_DEVICES];

sdk_handle handle_of(uint32_t position) {
    // Position 2 in generation 3 gives 3 × 256 + 3 = 771.
    return (open_table[position].generation << POSITION_BITS) | (position + 1U);
}

// The position is range-checked before it indexes the table, and rebuilding the handle compares
// the generation as well. Once handle 771 is closed, its entry is in generation 4 and rebuilds to
// 1027, so 771 finds nothing.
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

} // namespace

sysfs_problem add_open_device(int descriptor, const io_window &window, sdk_handle *handle) {
    for (uint32_t position = 0; position < MOST_OPEN_DEVICES; ++position) {
        table_entry &entry = open_table[position];
        if (!entry.in_use) {
            entry.in_use = true;
            entry.device = {descriptor, window};
            *handle = handle_of(position);
            return SYSFS_NO_PROBLEM;
        }
    }
    return problem_of(sysfs_open_table_full);
}

// The pointer leads into the table itself, and the entry can be given to another device after a
// close, so don't keep it across one.
const open_device *find_open_device(sdk_handle handle) {
    const table_entry *entry = entry_of(handle);
    return entry == nullptr ? nullptr : &entry->device;
}

sysfs_problem remove_open_device(sdk_handle handle) {
    table_entry *entry = entry_of(handle);
    if (entry == nullptr) {
        return problem_of(sysfs_not_open);
    }
    (void)close(entry->device.descriptor);
    entry->in_use = false;
    entry->generation = (entry->generation + 1U) % GENERATION_LIMIT;
    return SYSFS_NO_PROBLEM;
}

uint32_t open_device_count() {
    uint32_t count = 0;
    for (const table_entry &entry : open_table) {
        count += entry.in_use ? 1U : 0U;
    }
    return count;
}
