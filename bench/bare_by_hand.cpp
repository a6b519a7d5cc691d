// SPDX-License-Identifier: MIT
#include "bare_by_hand.h"

#include "platform/tick_count.h"

namespace bare_by_hand {

namespace {

constexpr uint32_t STATUS_OFFSET = 3;
constexpr uint32_t READY_BIT = 0x80;
constexpr uint32_t WAIT_MS = 20;
// Pairs of readings of a ready channel before giving up on a count that will not hold still.
constexpr uint32_t COUNT_ATTEMPTS = 16;

// The SDK fills *value only when it answers SDK_SUCCESS; a failed read is taken as 0.
uint32_t read_port(sdk_handle handle, uint32_t port) {
    uint32_t value = 0;
    if (PlxIoPortRead(handle, port, SDK_ACCESS_8BIT, &value) != SDK_SUCCESS) {
        return 0;
    }
    return value & 0xFFU;
}

uint32_t read_count_once(const channel &target) {
    const uint32_t low = read_port(target.handle, target.block_port);
    const uint32_t middle = read_port(target.handle, target.block_port + 1);
    const uint32_t high = read_port(target.handle, target.block_port + 2);
    return low | (middle << 8U) | (high << 16U);
}

// Every location record handed to the SDK lies at the start of a zero-filled area of
// SDK_LOCATION_AREA_SIZE bytes, which a vendor SDK with a larger record may write.
struct location_area {
    device_location location;
    unsigned char room[SDK_LOCATION_AREA_SIZE - sizeof(device_location)];
};

void search_bridges(location_area &area) {
    area = {};
    area.location = {0x9050, 0x10B5, SDK_ANY, SDK_ANY, {}};
}

uint32_t config_register(const device_location &location, uint32_t offset, bool *read) {
    sdk_status status = 0;
    const uint32_t value =
        PlxPciConfigRegisterRead(location.bus_number, location.slot_number, offset, &status);
    *read = status == SDK_SUCCESS;
    return value;
}

} // namespace

uint32_t available_boards(bus &found) {
    for (uint32_t index = 0; index < found.board_count; ++index) {
        PlxPciDeviceClose(found.boards[index].handle);
    }
    found.board_count = 0;
    location_area area;
    search_bridges(area);
    uint32_t request = SDK_COUNT_REQUEST;
    if (PlxPciDeviceFind(&area.location, &request) != SDK_SUCCESS) {
        return 0;
    }
    for (auto index = static_cast<int32_t>(request) - 1; index >= 0; --index) {
        search_bridges(area);
        auto search = static_cast<uint32_t>(index);
        if (PlxPciDeviceFind(&area.location, &search) != SDK_SUCCESS) {
            continue;
        }
        bool read = false;
        const uint32_t subsystem = config_register(area.location, 0x2C, &read);
        if (!read || (subsystem >> 16U) != 0x2496) {
            continue;
        }
        const uint32_t bar2 = config_register(area.location, 0x18, &read);
        if (!read || (bar2 & 1U) == 0 || found.board_count == MAX_BOARDS) {
            continue;
        }
        board &next = found.boards[found.board_count];
        next.io_base = bar2 & 0xFFFEU;
        if (PlxPciDeviceOpen(&area.location, &next.handle) == SDK_SUCCESS) {
            ++found.board_count;
        }
    }
    return found.board_count;
}

void configure(channel &target, const board &on, uint32_t channel_index, uint8_t control_byte) {
    target.handle = on.handle;
    target.block_port = on.io_base + 4 * channel_index;
    target.control_byte = control_byte;
    target.started_at = GetTickCount() - (WAIT_MS + 1);
}

void start(channel &target) {
    uint32_t control = target.control_byte;
    PlxIoPortWrite(target.handle, target.block_port + STATUS_OFFSET, SDK_ACCESS_8BIT, &control);
    target.started_at = GetTickCount();
}

uint32_t get_status(const channel &target) {
    return read_port(target.handle, target.block_port + STATUS_OFFSET);
}

uint32_t isready(const channel &target) {
    return get_status(target) >> 7U;
}

int32_t get_count(const channel &target) {
    if ((get_status(target) & READY_BIT) == 0) {
        return static_cast<int32_t>(read_count_once(target));
    }
    for (uint32_t attempt = 0; attempt < COUNT_ATTEMPTS; ++attempt) {
        const uint32_t first = read_count_once(target);
        if (read_count_once(target) == first) {
            return static_cast<int32_t>(first);
        }
    }
    return NO_STABLE_COUNT;
}

void auto_count_channel(channel &target, int32_t *count_out) {
    if ((get_status(target) & READY_BIT) != 0) {
        const int32_t count = get_count(target);
        if (count != NO_STABLE_COUNT) {
            *count_out = count;
        }
        start(target);
    } else if (GetTickCount() - target.started_at > WAIT_MS) {
        start(target);
    }
}

void auto_counts_board(channel (&targets)[CHANNELS_PER_BOARD],
                       int32_t (&counts_out)[CHANNELS_PER_BOARD]) {
    for (uint32_t index = 0; index < CHANNELS_PER_BOARD; ++index) {
        auto_count_channel(targets[index], &counts_out[index]);
    }
}

} // namespace bare_by_hand
