// SPDX-License-Identifier: MIT
#include "differential_run.h"

#include "bus_sdk.h"
#include "model_bus.h"
#include "reference_model.h"
#include "registry/board_table.h"
#include "registry/loader_notification.h"
#include "zelk.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace fuzzing {

namespace {

struct step_result {
    int32_t result = 0;
    int32_t slots[CHANNELS_PER_BOARD] = {};
};

float as_float(uint32_t bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t bits_of(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

step loader_step(uint32_t reason) {
    step notification;
    notification.kind = step_kind::loader_notification;
    notification.reason = reason;
    return notification;
}

bool ends_run(const step &call) {
    return call.kind == step_kind::loader_notification && call.reason == LOADER_PROCESS_DETACH;
}

// The library as the loader maps it into a fresh process: its table all zeros.
void reset_library() {
    std::memset(board_table, 0, sizeof board_table);
    board_count = 0;
}

void preset_slots(const step &call, step_result *outcome) {
    for (int32_t &slot : outcome->slots) {
        slot = call.slot_preset;
    }
}

int32_t *slot_of(const step &call, step_result *outcome) {
    return call.null_slot ? nullptr : outcome->slots;
}

step_result run_on_library(const step &call, model::bus &sdk) {
    step_result outcome;
    preset_slots(call, &outcome);
    model::install_bus(&sdk);
    switch (call.kind) {
    case step_kind::available_boards:
        outcome.result = zelk_available_boards();
        break;
    case step_kind::configure_channel:
        outcome.result = zelk_configure_channel(
            call.board, call.channel, call.mode, call.mode_param, as_float(call.mode_value),
            as_float(call.extra_value_1), as_float(call.extra_value_2));
        break;
    case step_kind::get_status:
        outcome.result = zelk_get_status(call.board, call.channel);
        break;
    case step_kind::isready:
        outcome.result = zelk_isready(call.board, call.channel);
        break;
    case step_kind::get_count:
        outcome.result = zelk_get_count(call.board, call.channel);
        break;
    case step_kind::start:
        outcome.result = zelk_start(call.board, call.channel, call.mode_param);
        break;
    case step_kind::auto_count_channel:
        outcome.result = zelk_auto_count_channel(call.board, call.channel, slot_of(call, &outcome));
        break;
    case step_kind::auto_counts_board:
        outcome.result = zelk_auto_counts_board(call.board, slot_of(call, &outcome));
        break;
    case step_kind::loader_notification:
        outcome.result = handle_loader_notification(call.reason);
        break;
    case step_kind::advance_clock:
    case step_kind::set_port_byte:
        break;
    }
    model::install_bus(nullptr);
    return outcome;
}

step_result run_on_model(const step &call, model::library &reference) {
    step_result outcome;
    preset_slots(call, &outcome);
    switch (call.kind) {
    case step_kind::available_boards:
        outcome.result = reference.available_boards();
        break;
    case step_kind::configure_channel:
        outcome.result =
            reference.configure_channel(call.board, call.channel, call.mode, call.mode_param,
                                        call.mode_value, call.extra_value_1, call.extra_value_2);
        break;
    case step_kind::get_status:
        outcome.result = reference.get_status(call.board, call.channel);
        break;
    case step_kind::isready:
        outcome.result = reference.isready(call.board, call.channel);
        break;
    case step_kind::get_count:
        outcome.result = reference.get_count(call.board, call.channel);
        break;
    case step_kind::start:
        outcome.result = reference.start(call.board, call.channel, call.mode_param);
        break;
    case step_kind::auto_count_channel:
        outcome.result =
            reference.auto_count_channel(call.board, call.channel, slot_of(call, &outcome));
        break;
    case step_kind::auto_counts_board:
        outcome.result = reference.auto_counts_board(call.board, slot_of(call, &outcome));
        break;
    case step_kind::loader_notification:
        outcome.result = reference.loader_notification(call.reason);
        break;
    case step_kind::advance_clock:
    case step_kind::set_port_byte:
        break;
    }
    return outcome;
}

void change_bus(const step &call, model::bus &sdk) {
    if (call.kind == step_kind::advance_clock) {
        sdk.advance_clock(call.milliseconds);
    } else if (call.kind == step_kind::set_port_byte) {
        sdk.set_port_byte(call.device, call.offset, call.byte);
    }
}

// --- the readable report ---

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

std::string float_text(uint32_t bits) {
    char text[48];
    snprintf(text, sizeof text, "%.9g [%08X]", static_cast<double>(as_float(bits)), bits);
    return text;
}

std::string describe_step(const step &call) {
    char text[256];
    const char *slot = call.null_slot ? "null" : "slot";
    switch (call.kind) {
    case step_kind::available_boards:
        return "zelk_available_boards()";
    case step_kind::configure_channel:
        snprintf(text, sizeof text, "zelk_configure_channel(%d, %d, %d, %d, %s, %s, %s)",
                 call.board, call.channel, call.mode, call.mode_param,
                 float_text(call.mode_value).c_str(), float_text(call.extra_value_1).c_str(),
                 float_text(call.extra_value_2).c_str());
        return text;
    case step_kind::get_status:
        snprintf(text, sizeof text, "zelk_get_status(%d, %d)", call.board, call.channel);
        return text;
    case step_kind::isready:
        snprintf(text, sizeof text, "zelk_isready(%d, %d)", call.board, call.channel);
        return text;
    case step_kind::get_count:
        snprintf(text, sizeof text, "zelk_get_count(%d, %d)", call.board, call.channel);
        return text;
    case step_kind::start:
        snprintf(text, sizeof text, "zelk_start(%d, %d, %d)", call.board, call.channel,
                 call.mode_param);
        return text;
    case step_kind::auto_count_channel:
        snprintf(text, sizeof text, "zelk_auto_count_channel(%d, %d, %s preset %d)", call.board,
                 call.channel, slot, call.slot_preset);
        return text;
    case step_kind::auto_counts_board:
        snprintf(text, sizeof text, "zelk_auto_counts_board(%d, %s preset %d)", call.board, slot,
                 call.slot_preset);
        return text;
    case step_kind::loader_notification:
        snprintf(text, sizeof text, "loader notification %u%s", call.reason,
                 call.reason == 1   ? " (process attach)"
                 : call.reason == 0 ? " (process detach)"
                                    : "");
        return text;
    case step_kind::advance_clock:
        snprintf(text, sizeof text, "clock advances by %u ms", call.milliseconds);
        return text;
    case step_kind::set_port_byte:
        snprintf(text, sizeof text, "device %u sets port offset %u to 0x%02X", call.device,
                 call.offset, call.byte);
        return text;
    }
    return "?";
}

std::string pattern_text(const model::status_pattern &pattern) {
    if (pattern.fail_mask == 0) {
        return "ok";
    }
    char text[64];
    snprintf(text, sizeof text, "fails calls %%7 in mask 0x%02X with 0x%X", pattern.fail_mask,
             pattern.failure);
    return text;
}

void describe_bus(const model::bus_description &bus, std::string *text) {
    add_line(text, "bus: %d devices; counting search %s%s; handles from %u", bus.device_count,
             pattern_text(bus.count_search).c_str(),
             bus.count_overridden ? " (count overridden)" : "", bus.handle_base);
    if (bus.count_overridden) {
        add_line(text, "  counting search answers %u", bus.count_override);
    }
    for (int index = 0; index < bus.index_rewrite_count; ++index) {
        static const char *const kinds[] = {"keeps", "lowers by", "raises by", "sets to"};
        add_line(text, "  index rewrite %d: %s %u", index,
                 kinds[static_cast<int>(bus.index_rewrites[index].kind)],
                 bus.index_rewrites[index].value);
    }
    add_line(text, "  close %s; port write %s", pattern_text(bus.close).c_str(),
             pattern_text(bus.port_write).c_str());
    std::string steps;
    for (int index = 0; index < bus.clock_step_count; ++index) {
        steps += " +" + std::to_string(bus.clock_steps[index]);
    }
    add_line(text, "  clock starts at %u, steps%s", bus.clock_start,
             steps.empty() ? " none" : steps.c_str());
    for (int index = 0; index < bus.device_count; ++index) {
        const model::device_description &device = bus.devices[index];
        add_line(text,
                 "  device %d: %04X/%04X at %u:%u, 0x2C=%08X (%s), 0x18=%08X (%s), find %s, "
                 "open %s, quirks 0x%X",
                 index, device.device_id, device.vendor_id, device.bus, device.slot,
                 device.subsystem_register, pattern_text(device.subsystem_read).c_str(),
                 device.bar2_register, pattern_text(device.bar2_read).c_str(),
                 pattern_text(device.find).c_str(), pattern_text(device.open).c_str(),
                 device.quirks);
        std::string bytes;
        for (uint8_t byte : device.ports.value) {
            char hex[4];
            snprintf(hex, sizeof hex, " %02X", byte);
            bytes += hex;
        }
        add_line(text, "    ports%s; moving 0x%04X by %u for %u reads; failing 0x%04X %s",
                 bytes.c_str(), device.ports.moving, device.ports.step, device.ports.move_reads,
                 device.ports.failing, pattern_text(device.ports.read_failures).c_str());
    }
}

std::string call_text(const model::bus &sdk, int index) {
    if (index >= sdk.call_count()) {
        return "-";
    }
    char text[160];
    model::describe_call(sdk.call(index), text, sizeof text);
    return text;
}

void compare_calls(const model::bus &library_bus, const model::bus &model_bus,
                   std::string *differences) {
    const int longest = library_bus.call_count() > model_bus.call_count() ? library_bus.call_count()
                                                                          : model_bus.call_count();
    int first = -1;
    for (int index = 0; index < longest && first < 0; ++index) {
        if (index >= library_bus.call_count() || index >= model_bus.call_count() ||
            !model::same_call(library_bus.call(index), model_bus.call(index))) {
            first = index;
        }
    }
    if (first < 0) {
        return;
    }
    add_line(differences, "SDK calls and tick reads differ from call %d (library | model):", first);
    for (int index = 0; index < longest; ++index) {
        add_line(differences, "  %c %3d  %-52s | %s", index == first ? '>' : ' ', index,
                 call_text(library_bus, index).c_str(), call_text(model_bus, index).c_str());
    }
}

void compare_violations(const model::bus &sdk, const char *who, std::string *differences) {
    for (int index = 0; index < sdk.violation_count(); ++index) {
        char text[160];
        model::describe_violation(sdk.violation_at(index), text, sizeof text);
        add_line(differences, "%s made a forbidden access: %s", who, text);
    }
}

void compare_field(const char *field, int record, int channel, uint64_t library_value,
                   uint64_t model_value, std::string *differences) {
    if (library_value == model_value) {
        return;
    }
    if (channel < 0) {
        add_line(differences, "board record %d %s: library 0x%llX, model 0x%llX", record, field,
                 static_cast<unsigned long long>(library_value),
                 static_cast<unsigned long long>(model_value));
    } else {
        add_line(differences, "board record %d channel %d %s: library 0x%llX, model 0x%llX", record,
                 channel, field, static_cast<unsigned long long>(library_value),
                 static_cast<unsigned long long>(model_value));
    }
}

void compare_tables(const model::library &reference, std::string *differences) {
    if (board_count != reference.board_count()) {
        add_line(differences, "board_count: library %d, model %d", board_count,
                 reference.board_count());
    }
    for (int record = 0; record < MAX_BOARDS; ++record) {
        const board_record &actual = board_table[record];
        const model::board_state &expected = reference.board(record);
        compare_field("io_base", record, -1, actual.io_base, expected.io_base, differences);
        compare_field("device_handle", record, -1, actual.device_handle, expected.device_handle,
                      differences);
        compare_field("bus_number", record, -1, actual.location.bus_number, expected.bus_number,
                      differences);
        compare_field("slot_number", record, -1, actual.location.slot_number, expected.slot_number,
                      differences);
        for (int channel = 0; channel < CHANNELS_PER_BOARD; ++channel) {
            const channel_record &got = actual.channels[channel];
            const model::channel_state &want = expected.channels[channel];
            compare_field("mode", record, channel, static_cast<uint32_t>(got.mode),
                          static_cast<uint32_t>(want.mode), differences);
            compare_field("mode_param", record, channel, static_cast<uint32_t>(got.mode_param),
                          static_cast<uint32_t>(want.mode_param), differences);
            compare_field("mode_value", record, channel, bits_of(got.mode_value), want.mode_value,
                          differences);
            compare_field("extra_value_1", record, channel, bits_of(got.extra_value_1),
                          want.extra_value_1, differences);
            compare_field("extra_value_2", record, channel, bits_of(got.extra_value_2),
                          want.extra_value_2, differences);
            compare_field("started_at", record, channel, got.started_at, want.started_at,
                          differences);
        }
    }
}

bool same_outcome(const step_result &library_outcome, const step_result &model_outcome) {
    return library_outcome.result == model_outcome.result &&
           std::memcmp(library_outcome.slots, model_outcome.slots, sizeof library_outcome.slots) ==
               0;
}

bool same_calls(const model::bus &library_bus, const model::bus &model_bus) {
    if (library_bus.call_count() != model_bus.call_count()) {
        return false;
    }
    for (int index = 0; index < library_bus.call_count(); ++index) {
        if (!model::same_call(library_bus.call(index), model_bus.call(index))) {
            return false;
        }
    }
    return true;
}

bool same_table(const model::library &reference) {
    if (board_count != reference.board_count()) {
        return false;
    }
    for (int record = 0; record < MAX_BOARDS; ++record) {
        const board_record &actual = board_table[record];
        const model::board_state &expected = reference.board(record);
        if (actual.io_base != expected.io_base || actual.device_handle != expected.device_handle) {
            return false;
        }
        for (int channel = 0; channel < CHANNELS_PER_BOARD; ++channel) {
            const channel_record &got = actual.channels[channel];
            const model::channel_state &want = expected.channels[channel];
            if (got.mode != want.mode || got.mode_param != want.mode_param ||
                bits_of(got.mode_value) != want.mode_value ||
                bits_of(got.extra_value_1) != want.extra_value_1 ||
                bits_of(got.extra_value_2) != want.extra_value_2 ||
                got.started_at != want.started_at) {
                return false;
            }
        }
    }
    return true;
}

// The full account, built only once a difference has been seen.
struct run_history {
    const scenario &run;
    const step *steps[MAX_STEPS + 2] = {};
    step_result outcomes[MAX_STEPS + 2] = {};
    int count = 0;
};

std::string divergence_report(const run_history &history, const step &call,
                              const step_result &library_outcome, const step_result &model_outcome,
                              const model::bus &library_bus, const model::bus &model_bus,
                              const model::library &reference) {
    std::string differences;
    if (library_outcome.result != model_outcome.result) {
        add_line(&differences, "result: library %d, model %d", library_outcome.result,
                 model_outcome.result);
    }
    for (int slot = 0; slot < CHANNELS_PER_BOARD; ++slot) {
        if (library_outcome.slots[slot] != model_outcome.slots[slot]) {
            add_line(&differences, "output slot %d: library %d, model %d", slot,
                     library_outcome.slots[slot], model_outcome.slots[slot]);
        }
    }
    compare_violations(library_bus, "the library", &differences);
    compare_violations(model_bus, "the model", &differences);
    compare_calls(library_bus, model_bus, &differences);
    compare_tables(reference, &differences);

    std::string report;
    add_line(&report, "=== zelk differential run: DIVERGENCE at step %d: %s", history.count,
             describe_step(call).c_str());
    report += differences;
    add_line(&report, "--- the run");
    describe_bus(history.run.bus, &report);
    for (int index = 0; index < history.count; ++index) {
        add_line(&report, "  step %3d  %-60s -> %d", index,
                 describe_step(*history.steps[index]).c_str(), history.outcomes[index].result);
    }
    add_line(&report, "  step %3d  %-60s -> library %d, model %d", history.count,
             describe_step(call).c_str(), library_outcome.result, model_outcome.result);
    return report;
}

std::string leak_report(const run_history &history, const model::bus &sdk, const char *who) {
    std::string report;
    add_line(&report,
             "=== zelk differential run: DIVERGENCE after the unload: %s left %d "
             "handle(s) open",
             who, sdk.open_handle_count());
    for (int index = 0; index < sdk.open_handle_count(); ++index) {
        add_line(&report, "  handle %llu", static_cast<unsigned long long>(sdk.open_handle(index)));
    }
    add_line(&report, "--- the run");
    describe_bus(history.run.bus, &report);
    for (int index = 0; index < history.count; ++index) {
        add_line(&report, "  step %3d  %-60s -> %d", index,
                 describe_step(*history.steps[index]).c_str(), history.outcomes[index].result);
    }
    return report;
}

} // namespace

run_outcome run_differential(const scenario &run) {
    reset_library();
    auto library_bus = std::make_unique<model::bus>(run.bus);
    auto model_bus = std::make_unique<model::bus>(run.bus);
    auto reference = std::make_unique<model::library>(*model_bus);
    auto history = std::make_unique<run_history>(run_history{run});

    const step load = loader_step(LOADER_PROCESS_ATTACH);
    const step unload = loader_step(LOADER_PROCESS_DETACH);
    bool unloaded = false;
    for (int index = -1; !unloaded; ++index) {
        const step &call = index < 0 ? load : index < run.step_count ? run.steps[index] : unload;
        unloaded = ends_run(call);
        change_bus(call, *library_bus);
        change_bus(call, *model_bus);
        const step_result library_outcome = run_on_library(call, *library_bus);
        const step_result model_outcome = run_on_model(call, *reference);
        if (!same_outcome(library_outcome, model_outcome) ||
            !same_calls(*library_bus, *model_bus) || library_bus->violation_count() != 0 ||
            model_bus->violation_count() != 0 || !same_table(*reference)) {
            return {true, divergence_report(*history, call, library_outcome, model_outcome,
                                            *library_bus, *model_bus, *reference)};
        }
        history->steps[history->count] = &call;
        history->outcomes[history->count] = library_outcome;
        ++history->count;
        library_bus->clear_calls();
        model_bus->clear_calls();
    }
    if (library_bus->open_handle_count() != 0) {
        return {true, leak_report(*history, *library_bus, "the library")};
    }
    if (model_bus->open_handle_count() != 0) {
        return {true, leak_report(*history, *model_bus, "the model")};
    }
    return {};
}

} // namespace fuzzing
