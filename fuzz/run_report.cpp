// SPDX-License-Identifier: MIT
#include "run_report.h"

#include "registry/board_table.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace fuzzing {

namespace {

using zelk_sim::call_record;

void add_line(std::string *text, const char *format, ...) __attribute__((format(printf, 2, 3)));

void add_line(std::string *text, const char *format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    *text += line;
    *text += '\n';
}

uint32_t bits_of(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool same_location(const device_location &left, const device_location &right) {
    return left.device_id == right.device_id && left.vendor_id == right.vendor_id &&
           left.bus_number == right.bus_number && left.slot_number == right.slot_number &&
           strncmp(left.serial_number, right.serial_number, sizeof left.serial_number) == 0;
}

bool same_call(const call_record &left, const call_record &right) {
    return left.kind == right.kind && same_location(left.location, right.location) &&
           left.request == right.request && left.bus == right.bus && left.slot == right.slot &&
           left.offset == right.offset && left.handle == right.handle && left.port == right.port &&
           left.access_size == right.access_size && left.value == right.value &&
           left.status == right.status;
}

void compare_field(const char *field, int record, int channel, uint64_t library_value,
                   uint64_t model_value, std::string *differences) {
    if (library_value == model_value) {
        return;
    }
    const std::string where = channel < 0 ? "board record " + std::to_string(record)
                                          : "board record " + std::to_string(record) + " channel " +
                                                std::to_string(channel);
    add_line(differences, "%s %s: library 0x%llX, model 0x%llX", where.c_str(), field,
             static_cast<unsigned long long>(library_value),
             static_cast<unsigned long long>(model_value));
}

std::string trimmed(const std::string &line) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

std::string step_text(const step &call) {
    if (!call.line.empty()) {
        return trimmed(call.line);
    }
    return call.reason == 1 ? "loader_notification 1 (the load, before the steps)"
                            : "loader_notification 0 (the unload, after the steps)";
}

std::string result_differences(const step_result &library, const step_result &model) {
    std::string differences;
    if (library.result != model.result) {
        add_line(&differences, "result: library %d, model %d", library.result, model.result);
    }
    for (int slot = 0; slot < model::CHANNELS; ++slot) {
        if (library.slots[slot] != model.slots[slot]) {
            add_line(&differences, "output slot %d: library %d, model %d", slot,
                     library.slots[slot], model.slots[slot]);
        }
    }
    return differences;
}

size_t first_difference(const std::vector<call_record> &library,
                        const std::vector<call_record> &model) {
    const size_t shorter = std::min(library.size(), model.size());
    for (size_t index = 0; index < shorter; ++index) {
        if (!same_call(library[index], model[index])) {
            return index;
        }
    }
    return library.size() == model.size() ? std::string::npos : shorter;
}

std::string calls_side_by_side(const std::vector<call_record> &library,
                               const std::vector<call_record> &model, size_t first) {
    std::string text;
    add_line(&text, "SDK calls and tick reads differ from call %d (library | model):",
             static_cast<int>(first));
    const size_t longest = std::max(library.size(), model.size());
    for (size_t index = 0; index < longest; ++index) {
        const std::string left =
            index < library.size() ? describe_with_answer(library[index]) : "-";
        const std::string right = index < model.size() ? describe_with_answer(model[index]) : "-";
        add_line(&text, "  %c %3d  %-52s | %s", index == first ? '>' : ' ', static_cast<int>(index),
                 left.c_str(), right.c_str());
    }
    return text;
}

std::string table_differences(const model::library &reference) {
    std::string differences;
    if (board_count != reference.board_count()) {
        add_line(&differences, "board_count: library %d, model %d", board_count,
                 reference.board_count());
    }
    for (int record = 0; record < MAX_BOARDS; ++record) {
        const board_record &actual = board_table[record];
        const model::board_state &expected = reference.board(record);
        compare_field("io_base", record, -1, actual.io_base, expected.io_base, &differences);
        compare_field("device_handle", record, -1, actual.device_handle, expected.device_handle,
                      &differences);
        compare_field("bus_number", record, -1, actual.location.bus_number, expected.bus_number,
                      &differences);
        compare_field("slot_number", record, -1, actual.location.slot_number, expected.slot_number,
                      &differences);
        for (int channel = 0; channel < CHANNELS_PER_BOARD; ++channel) {
            const channel_record &got = actual.channels[channel];
            const model::channel_state &want = expected.channels[channel];
            compare_field("mode", record, channel, static_cast<uint32_t>(got.mode),
                          static_cast<uint32_t>(want.mode), &differences);
            compare_field("mode_param", record, channel, static_cast<uint32_t>(got.mode_param),
                          static_cast<uint32_t>(want.mode_param), &differences);
            compare_field("mode_value", record, channel, bits_of(got.mode_value), want.mode_value,
                          &differences);
            compare_field("extra_value_1", record, channel, bits_of(got.extra_value_1),
                          want.extra_value_1, &differences);
            compare_field("extra_value_2", record, channel, bits_of(got.extra_value_2),
                          want.extra_value_2, &differences);
            compare_field("started_at", record, channel, got.started_at, want.started_at,
                          &differences);
        }
    }
    return differences;
}

std::string run_account(const scenario &run, const std::vector<const step *> &taken,
                        const std::vector<step_result> &results) {
    std::string account = "--- the bus\n";
    std::istringstream lines(run.bus);
    std::string line;
    while (std::getline(lines, line)) {
        if (!trimmed(line).empty()) {
            account += "  " + trimmed(line) + "\n";
        }
    }
    account += "--- the steps, with the library's results\n";
    for (size_t index = 0; index < taken.size(); ++index) {
        add_line(&account, "  %3d  %-64s -> %d", static_cast<int>(index),
                 step_text(*taken[index]).c_str(), results[index].result);
    }
    return account;
}

} // namespace fuzzing
