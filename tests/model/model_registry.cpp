// SPDX-License-Identifier: MIT
// The model's board table, load and unload, and the discovery walk.
#include "reference_model.h"

#include <algorithm>

namespace model {

namespace {

constexpr uint32_t VENDOR_9050 = 0x10B5;
constexpr uint32_t DEVICE_9050 = 0x9050;
constexpr uint32_t COUNTER_BOARD = 0x2496;

// Both searches of the walk name the 9050 bridge: index n is the n-th bridge counted.
device_location any_bridge() {
    device_location location = {};
    location.device_id = DEVICE_9050;
    location.vendor_id = VENDOR_9050;
    location.bus_number = SDK_ANY;
    location.slot_number = SDK_ANY;
    return location;
}

} // namespace

// Reason 1 discovers and reason 0 closes; others do nothing. The answer is 1 even when no board is
// found.
int32_t library::loader_notification(uint32_t reason) {
    if (reason == 1) {
        available_boards();
    } else if (reason == 0) {
        close_boards();
    }
    return 1;
}

void library::close_boards() {
    for (int32_t index = 0; index < board_count_; ++index) {
        PlxPciDeviceClose(table_[index].device_handle);
    }
}

int32_t library::available_boards() {
    // Must come before the reset below, since it needs the old board_count_ and handles.
    close_boards();
    for (board_state &record : table_) {
        record.io_base = 0;
        record.bus_number = 0;
        record.slot_number = 0;
        for (channel_state &channel : record.channels) {
            // Clearing the mode is enough to make configured() refuse the channel; its other
            // settings are rewritten by the next configure_channel.
            channel.mode = 0;
        }
    }
    board_count_ = 0;
    uint16_t io_bases[BOARDS] = {};
    sdk_handle handles[BOARDS] = {};
    device_location locations[BOARDS] = {};
    const auto found = static_cast<int32_t>(discover(io_bases, handles, locations));
    board_count_ = found;
    // Only the first `found` entries count: a failed open may have left data in the one after
    // them.
    for (int32_t index = 0; index < found; ++index) {
        table_[index].io_base = io_bases[index];
        table_[index].device_handle = handles[index];
        table_[index].bus_number = locations[index].bus_number;
        table_[index].slot_number = locations[index].slot_number;
    }
    return found;
}

bool library::accepted_at(const device_location &location, uint16_t *io_base) {
    sdk_status status = 0;
    const uint32_t subsystem =
        PlxPciConfigRegisterRead(location.bus_number, location.slot_number, 0x2C, &status);
    // The subsystem ID is the upper half of the register at 0x2C, so 0x249610B5 passes.
    if (status != SDK_SUCCESS || (subsystem >> 16) != COUNTER_BOARD) {
        return false;
    }
    const uint32_t bar2 =
        PlxPciConfigRegisterRead(location.bus_number, location.slot_number, 0x18, &status);
    // Bit 0 of a PCI base address marks I/O space; a memory window is refused. The mask then drops
    // that bit and the upper half: 0x0000E401 gives 0xE400. io_base is written only on success.
    if (status != SDK_SUCCESS || (bar2 & 1U) == 0) {
        return false;
    }
    *io_base = static_cast<uint16_t>(bar2 & 0xFFFEU);
    return true;
}

// Walks from the highest index down, so board 0 is the accepted bridge with the highest index. The
// arrays must hold BOARDS entries.
uint32_t library::discover(uint16_t *io_bases, sdk_handle *handles, device_location *locations) {
    device_location bridges = any_bridge();
    uint32_t request = SDK_COUNT_REQUEST;
    if (PlxPciDeviceFind(&bridges, &request) != SDK_SUCCESS || request == 0) {
        return 0;
    }
    uint32_t stored = 0;
    // Indices are signed 32-bit; the walk is held in 64 bits so that no step can overflow.
    int64_t index = static_cast<int32_t>(request - 1);
    while (index >= 0) {
        // Fresh on each round, because the search receives it by pointer and accepted_at then uses
        // its bus and slot.
        device_location location = any_bridge();
        uint32_t asked = static_cast<uint32_t>(index);
        // The room test comes last, so once the table is full the remaining bridges are still
        // searched for and probed, but not opened.
        uint16_t io_base = 0;
        if (PlxPciDeviceFind(&location, &asked) == SDK_SUCCESS && accepted_at(location, &io_base) &&
            stored < static_cast<uint32_t>(BOARDS)) {
            io_bases[stored] = io_base;
            locations[stored] = location;
            if (PlxPciDeviceOpen(&location, &handles[stored]) == SDK_SUCCESS) {
                // Advances only after a successful open, so the next accepted bridge overwrites
                // the entry of one that failed.
                ++stored;
            }
        }
        // `asked` may come back changed. From index 5, an answer of 2 leads to 1, while an answer
        // of 9 leads to 4; a negative one ends the walk. The index falls by at least one each
        // round, so the loop ends.
        index = std::min<int64_t>(static_cast<int32_t>(asked), index) - 1;
    }
    return stored;
}

} // namespace model
