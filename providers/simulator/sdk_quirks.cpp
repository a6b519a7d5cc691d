// SPDX-License-Identifier: MIT
#include "sdk_quirks.h"

#include "bus_description.h"
#include "statement_words.h"

namespace zelk_sim {

namespace {

struct named_quirk {
    const char *name;
    sdk_quirk quirk;
};

constexpr named_quirk QUIRKS[] = {
    {"handle-on-failed-open", quirk_handle_on_failed_open},
    {"value-on-failed-read", quirk_value_on_failed_read},
    {"high-bits-on-read", quirk_high_bits_on_read},
    {"location-on-failed-find", quirk_location_on_failed_find},
};

constexpr uint32_t LARGEST_HANDLE = 0xFFFFFFFF; // what every platform's handle holds

} // namespace

uint8_t parse_quirk(const std::vector<std::string> &words) {
    expect_words(words, 2, "quirk NAME");
    for (const named_quirk &known : QUIRKS) {
        if (words[1] == known.name) {
            return known.quirk;
        }
    }
    throw statement_error{"unknown quirk " + quoted(words[1]) +
                          " (expected handle-on-failed-open, value-on-failed-read, "
                          "high-bits-on-read or location-on-failed-find)"};
}

sdk_handle parse_first_handle(const std::vector<std::string> &words) {
    expect_words(words, 3, "handles from N");
    if (words[1] != "from") {
        throw statement_error{"expected \"handles from N\", not " + quoted(words[1])};
    }
    return number(words[2], "handle", LARGEST_HANDLE);
}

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
