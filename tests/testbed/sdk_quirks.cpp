// SPDX-License-Identifier: MIT
#include "sdk_quirks.h"

#include "simulator/statement_words.h"

namespace zelk_sim {

uint32_t index_hand_back::applied_to(uint32_t asked) const {
    switch (moved) {
    case shift::up:
        return asked + value;
    case shift::down:
        return asked - value;
    case shift::none:
        break;
    }
    return value;
}

index_hand_back parse_hand_back(const std::string &word) {
    index_hand_back hand_back;
    const bool relative = !word.empty() && (word[0] == '+' || word[0] == '-');
    if (relative) {
        hand_back.moved =
            word[0] == '+' ? index_hand_back::shift::up : index_hand_back::shift::down;
    }
    hand_back.value = number(relative ? word.substr(1) : word, "index handed back", UINT32_MAX);
    return hand_back;
}

void find_quirks(uint8_t quirks, sdk_status status, uint32_t asked, device_location *location) {
    if ((quirks & quirk_location_on_failed_find) != 0 && status != SDK_SUCCESS &&
        asked != SDK_COUNT_REQUEST && location != nullptr) {
        location->bus_number = SCRIBBLED_BUS_NUMBER;
        location->slot_number = SCRIBBLED_SLOT_NUMBER;
    }
}

void open_quirks(uint8_t quirks, sdk_status status, uint64_t opens, sdk_handle *handle) {
    if ((quirks & quirk_handle_on_failed_open) != 0 && status != SDK_SUCCESS && handle != nullptr) {
        *handle = FAILED_OPEN_HANDLE_BASE + static_cast<sdk_handle>(opens);
    }
}

void port_read_quirks(uint8_t quirks, sdk_status status, uint32_t *value) {
    if (value == nullptr) {
        return;
    }
    if ((quirks & quirk_value_on_failed_read) != 0 && status != SDK_SUCCESS) {
        *value = FAILED_READ_VALUE;
    } else if ((quirks & quirk_high_bits_on_read) != 0 && status == SDK_SUCCESS) {
        *value |= READ_HIGH_BITS;
    }
}

} // namespace zelk_sim
