// SPDX-License-Identifier: MIT
#include "commands/unopened_boards.h"

#include "hardware/counter_board.h"
#include "registry/bridge_search.h"
#include "zelk.h"

#include <algorithm>

namespace zelk_tool {

namespace {

bool read_register(const bus_walk &walk, const device_location &location, uint32_t offset,
                   uint32_t *value) {
    sdk_status status = 0;
    *value = walk.read_config(location.bus_number, location.slot_number, offset, &status);
    return status == SDK_SUCCESS;
}

// The I/O base of a counter board's window; false for another device or a failed read, which
// zelk doctor explains.
bool counter_board_base(const bus_walk &walk, const device_location &location, uint32_t *base) {
    uint32_t subsystem = 0;
    uint32_t bar2 = 0;
    if (!read_register(walk, location, SUBSYSTEM_REGISTER, &subsystem) ||
        !names_counter_board(subsystem) || !read_register(walk, location, BAR2_REGISTER, &bar2) ||
        !is_io_window(bar2)) {
        return false;
    }
    *base = bar2 & IO_BASE_MASK;
    return true;
}

bool in_table(const std::vector<opened_board> &opened, const device_location &location) {
    return std::any_of(opened.begin(), opened.end(), [&location](const opened_board &board) {
        return board.bus_number == location.bus_number && board.slot_number == location.slot_number;
    });
}

// Tries the open discovery made; a board that opens now is closed again at once.
std::string why_not_opened(const bus_walk &walk, device_location location, bool table_full) {
    if (table_full) {
        return "zelk keeps " + std::to_string(ZELK_MAX_BOARDS) +
               " boards, those of the highest SDK indices";
    }
    sdk_handle handle = 0;
    const sdk_status status = walk.open(&location, &handle);
    if (status == SDK_SUCCESS) {
        (void)walk.close(handle);
        return "it did not open when zelk looked, and opens now";
    }
    return walk.failed_open(status, location.bus_number, location.slot_number);
}

} // namespace

std::vector<unopened_board> find_unopened_boards(const bus_walk &walk,
                                                 const std::vector<opened_board> &opened,
                                                 bool table_full) {
    std::vector<unopened_board> unopened;
    if (walk.find == nullptr || walk.read_config == nullptr || walk.open == nullptr ||
        walk.close == nullptr) {
        return unopened;
    }
    location_area counted = any_bridge_area();
    uint32_t bridges = SDK_COUNT_REQUEST;
    if (walk.find(&counted.location, &bridges) != SDK_SUCCESS) {
        return unopened;
    }
    // The walk of discovery: down from the highest index, below an index the SDK hands back but
    // never upwards, none at all for a count past 2^31.
    auto index = static_cast<int32_t>(bridges - 1U);
    while (index >= 0) {
        location_area area = any_bridge_area();
        auto request = static_cast<uint32_t>(index);
        uint32_t io_base = 0;
        if (walk.find(&area.location, &request) == SDK_SUCCESS &&
            !in_table(opened, area.location) && counter_board_base(walk, area.location, &io_base)) {
            unopened.push_back({area.location.bus_number, area.location.slot_number, io_base,
                                why_not_opened(walk, area.location, table_full)});
        }
        index = std::min(index, static_cast<int32_t>(request));
        if (index <= 0) {
            break;
        }
        --index;
    }
    return unopened;
}

} // namespace zelk_tool
