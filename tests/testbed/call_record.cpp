// SPDX-License-Identifier: MIT
#include "call_record.h"

#include <cstdio>
#include <cstring>

namespace zelk_sim {

namespace {

std::string hex(uint32_t value, int width = 0) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%0*X", width, value);
    return text;
}

std::string field(uint32_t value) {
    if (value == SDK_ANY) {
        return "any";
    }
    char text[16];
    (void)std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string searched(const device_location &location) {
    return field(location.device_id) + "/" + field(location.vendor_id) + " " +
           field(location.bus_number) + ":" + field(location.slot_number) + " '" +
           std::string(location.serial_number,
                       strnlen(location.serial_number, sizeof location.serial_number)) +
           "'";
}

std::string answer(const call_record &call) {
    if (call.status != SDK_SUCCESS) {
        return "FAILS " + hex(call.status);
    }
    switch (call.kind) {
    case call_kind::config_read:
        return hex(call.value, 8);
    case call_kind::open:
        return "handle " + std::to_string(call.handle);
    case call_kind::port_read:
        return hex(call.value, 2);
    case call_kind::tick:
        return std::to_string(call.value);
    default:
        return "ok";
    }
}

std::string size_note(uint32_t access_size) {
    return access_size == SDK_ACCESS_8BIT ? "" : " size " + hex(access_size);
}

} // namespace

std::string describe(const call_record &call) {
    switch (call.kind) {
    case call_kind::find:
        if (call.request == SDK_COUNT_REQUEST) {
            return "count " + searched(call.location);
        }
        return "find " + std::to_string(static_cast<int32_t>(call.request)) + " " +
               searched(call.location);
    case call_kind::config_read:
        return "config " + std::to_string(call.bus) + ":" + std::to_string(call.slot) + " " +
               hex(call.offset);
    case call_kind::open:
        return "open " + std::to_string(call.location.bus_number) + ":" +
               std::to_string(call.location.slot_number);
    case call_kind::close:
        return "close " + std::to_string(call.handle);
    case call_kind::port_read:
        return "read " + std::to_string(call.handle) + " " + hex(call.port) +
               size_note(call.access_size);
    case call_kind::port_write:
        return "write " + std::to_string(call.handle) + " " + hex(call.port) + " " +
               hex(call.value, 2) + size_note(call.access_size);
    case call_kind::tick:
        return "tick";
    }
    return "?";
}

std::string describe_with_answer(const call_record &call) {
    return describe(call) + " -> " + answer(call);
}

} // namespace zelk_sim
