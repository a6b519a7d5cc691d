// SPDX-License-Identifier: MIT
#include "differential_run.h"

#include "reference_model.h"
#include "run_report.h"
#include "scenario_text.h"

#include "registry/board_table.h"
#include "registry/loader_notification.h"
#include "testbed/bus.h"
#include "zelk.h"

#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace fuzzing {

namespace {

using zelk_sim::call_kind;
using zelk_sim::call_record;

// The bits are copied, not converted: 0x3F800000 becomes 1.0F, and a scenario can give any
// pattern, NaN included. The model is handed the raw bits instead.
float as_float(uint32_t bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

step loader_step(uint32_t reason) {
    step notification;
    notification.kind = step_kind::loader_notification;
    notification.reason = reason;
    return notification;
}

// A detach written in the scenario ends the run as well, and the steps after it are not taken.
bool ends_run(const step &call) {
    return call.kind == step_kind::loader_notification && call.reason == LOADER_PROCESS_DETACH;
}

// The other two kinds act on the buses alone, so their results stay at the defaults on both sides.
bool calls_the_library(const step &call) {
    return call.kind != step_kind::advance && call.kind != step_kind::bus_statement;
}

// The library as the loader maps it into a fresh process: its table all zeros.
void reset_library() {
    // No handle is closed here: those of an earlier run belonged to that run's own buses.
    std::memset(board_table, 0, sizeof board_table);
    board_count = 0;
}

// Both sides start from the same preset, so a slot neither call writes compares equal, and a slot
// only one of them writes shows up unless it writes the preset itself.
void preset_slots(const step &call, step_result *outcome) {
    for (int32_t &slot : outcome->slots) {
        slot = call.slot_preset;
    }
}

// A null slot tests how a call treats a missing output; the presets then stay as they are in the
// outcome.
int32_t *slot_of(const step &call, step_result *outcome) {
    return call.null_slot ? nullptr : outcome->slots;
}

step_result run_on_library(const step &call, zelk_sim::bus &bus) {
    step_result outcome;
    preset_slots(call, &outcome);
    // Held until the return, so the library's SDK calls in this step go to this bus, and the
    // model's turn makes an attachment of its own.
    const zelk_sim::attachment attached(bus);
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
    // change_bus has already carried these out, and run_differential does not pass them here; the
    // cases complete the switch.
    case step_kind::advance:
    case step_kind::bus_statement:
        break;
    }
    return outcome;
}

// Has to mirror run_on_library case by case with the same arguments, or a difference between the
// two switches would be reported as one between the library and the model.
step_result run_on_model(const step &call, model::library &reference, zelk_sim::bus &bus) {
    step_result outcome;
    preset_slots(call, &outcome);
    const zelk_sim::attachment attached(bus);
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
    case step_kind::advance:
    case step_kind::bus_statement:
        break;
    }
    return outcome;
}

// Changes a step makes to a bus between two calls; false when the bus refuses the statement.
bool change_bus(const step &call, zelk_sim::bus &bus, std::string &why) {
    if (call.kind == step_kind::advance) {
        bus.advance_ms(call.milliseconds);
    } else if (call.kind == step_kind::bus_statement) {
        try {
            // A statement the bus rejects makes the scenario refused, not diverged, since it says
            // nothing about the library.
            bus.apply(call.statement);
        } catch (const zelk_sim::bus_error &refused) {
            why = step_text(call) + ": " + refused.what();
            return false;
        }
    }
    return true;
}

// What a bus refused as an access no program may make, counted since the bus was built.
struct forbidden_accesses {
    uint64_t handle_not_open = 0;
    uint64_t access_size = 0;
    uint64_t outside_window = 0;
    uint64_t closes_not_open = 0;

    // Takes the running totals at one moment; the values must stand in the order of the fields
    // above.
    static forbidden_accesses of(const zelk_sim::bus &bus) {
        return {bus.stray_accesses(ZELK_SIM_STRAY_HANDLE_NOT_OPEN),
                bus.stray_accesses(ZELK_SIM_STRAY_ACCESS_SIZE),
                bus.stray_accesses(ZELK_SIM_STRAY_OUTSIDE_WINDOW), bus.failed_closes()};
    }
};

// Reports what was added between two snapshots: totals of 2 and then 5 read as "made 3". Each side
// is checked against its own past, so a forbidden access is reported even when library and model
// both make it.
std::string new_forbidden_accesses(const forbidden_accesses &before, const forbidden_accesses &now,
                                   const char *who) {
    std::string found;
    const auto note = [&](uint64_t earlier, uint64_t later, const char *what) {
        if (later != earlier) {
            found +=
                std::string(who) + " made " + std::to_string(later - earlier) + " " + what + "\n";
        }
    };
    note(before.handle_not_open, now.handle_not_open,
         "port access(es) through a handle that is not open");
    note(before.access_size, now.access_size, "port access(es) of another size than 8 bits");
    note(before.outside_window, now.outside_window,
         "port access(es) outside the board's window or past port 0xFFFF");
    note(before.closes_not_open, now.closes_not_open, "close(s) of a handle that was not open");
    return found;
}

// The handles a record shows opened and not closed. A handle whose close failed may stay open:
// the SDK kept it, and nothing more can close it.
class handle_books {
public:
    // Opens and closes are counted rather than flagged, because a bus may give out the same handle
    // value again: open, close, open leaves 1.
    void note(const std::vector<call_record> &calls) {
        for (const call_record &call : calls) {
            if (call.kind == call_kind::open && call.status == SDK_SUCCESS) {
                ++books_[call.handle].open;
            } else if (call.kind == call_kind::close && call.status == SDK_SUCCESS) {
                --books_[call.handle].open;
            } else if (call.kind == call_kind::close) {
                // The handle still counts as open, but unexplained() no longer reports it.
                books_[call.handle].close_failed = true;
            }
        }
    }

    // Handles still open that no failed close explains, as text; empty when there are none.
    std::string unexplained() const {
        std::string text;
        for (const auto &[handle, books] : books_) {
            if (books.open > 0 && !books.close_failed) {
                text += " " + std::to_string(handle);
            }
        }
        return text;
    }

    // Includes handles whose close failed, because the buses are expected to hold those too.
    int32_t open() const {
        int32_t open = 0;
        for (const auto &[handle, books] : books_) {
            open += books.open;
        }
        return open;
    }

private:
    struct handle_entry {
        int32_t open = 0;
        bool close_failed = false;
    };
    std::map<sdk_handle, handle_entry> books_;
};

// Keeps a reference to the scenario and pointers to its steps, so it must not outlive them. The
// two vectors run in parallel: entry n of each belongs to the same step.
struct divergence_account {
    const scenario &run;
    std::vector<const step *> taken;
    std::vector<step_result> results;

    run_outcome diverged(const std::string &heading, const std::string &differences) const {
        return {verdict::diverged, "=== zelk differential run: DIVERGENCE " + heading + "\n" +
                                       differences + run_account(run, taken, results)};
    }
};

// Returns the reason for a refusal, or nothing when the bus is ready.
std::optional<std::string> build_bus(const std::string &text, std::unique_ptr<zelk_sim::bus> &bus) {
    try {
        bus = std::make_unique<zelk_sim::bus>(text);
    } catch (const zelk_sim::bus_error &refused) {
        return std::string("the bus: ") + refused.what();
    }
    // A virtual clock chosen by the text itself is kept. Otherwise one starting at 0 is set, so
    // that both sides see the same time however long each takes to run.
    if (!bus->clock_is_virtual()) {
        bus->use_virtual_clock(0);
    }
    // Recording starts before the first step, so the handle books see every open.
    bus->start_recording();
    return std::nullopt;
}

} // namespace

// Runs each step on the library and on the model, each over its own bus built from the same text,
// and stops at the first step where results, SDK calls or board tables differ or either side makes
// a forbidden access. A load goes before the scenario's steps and an unload after them. Once
// unloaded, the handles still open must be explained by failed closes. The library's table is
// global, so two runs must not overlap.
run_outcome run_differential(const scenario &run) {
    reset_library();
    std::unique_ptr<zelk_sim::bus> library_bus;
    std::unique_ptr<zelk_sim::bus> model_bus;
    for (std::unique_ptr<zelk_sim::bus> *bus : {&library_bus, &model_bus}) {
        if (const std::optional<std::string> why = build_bus(run.bus, *bus)) {
            return {verdict::refused, *why};
        }
    }
    auto reference = std::make_unique<model::library>();
    divergence_account account{run, {}, {}};
    handle_books books;
    forbidden_accesses library_forbidden;
    forbidden_accesses model_forbidden;

    const step load = loader_step(LOADER_PROCESS_ATTACH);
    const step unload = loader_step(LOADER_PROCESS_DETACH);
    bool unloaded = false;
    for (size_t index = 0; !unloaded; ++index) {
        // With two steps in the scenario, index 0 is the load, 1 and 2 are the steps and 3 is the
        // unload. All three choices are named const objects, so the reference binds to the
        // original and its address can be kept.
        const step &call = index == 0                  ? load
                           : index <= run.steps.size() ? run.steps[index - 1]
                                                       : unload;
        // Noted before the step runs, so the detach itself is still carried out and checked before
        // the loop ends.
        unloaded = ends_run(call);
        std::string why;
        // Both buses get the same change before either side is called, so they meet the step in
        // equal states.
        if (!change_bus(call, *library_bus, why) || !change_bus(call, *model_bus, why)) {
            return {verdict::refused, why};
        }
        step_result library_outcome;
        step_result model_outcome;
        if (calls_the_library(call)) {
            library_outcome = run_on_library(call, *library_bus);
            model_outcome = run_on_model(call, *reference, *model_bus);
        }
        // The records are cleared after each agreeing step, so these hold this step's calls only.
        const std::vector<call_record> library_calls = library_bus->recorded();
        const std::vector<call_record> model_calls = model_bus->recorded();
        std::string differences = result_differences(library_outcome, model_outcome);
        const forbidden_accesses library_now = forbidden_accesses::of(*library_bus);
        const forbidden_accesses model_now = forbidden_accesses::of(*model_bus);
        differences += new_forbidden_accesses(library_forbidden, library_now, "the library");
        differences += new_forbidden_accesses(model_forbidden, model_now, "the model");
        const size_t first = first_difference(library_calls, model_calls);
        // npos means the two call lists are equal.
        if (first != std::string::npos) {
            differences += calls_side_by_side(library_calls, model_calls, first);
        }
        // Compares the stored state too, so a wrong table entry is caught at the step that made
        // it, not when a later call happens to use it.
        differences += table_differences(*reference);
        // Tested only after all the checks, so one report shows every kind of difference the step
        // made.
        if (!differences.empty()) {
            // The failing step is not in taken yet, so the size is its number, with the load as
            // step 0.
            return account.diverged("at step " + std::to_string(account.taken.size()) + ": " +
                                        step_text(call),
                                    differences);
        }
        // The library's calls are enough: the model's have just been found equal.
        books.note(library_calls);
        library_bus->clear_record();
        model_bus->clear_record();
        library_forbidden = library_now;
        model_forbidden = model_now;
        account.taken.push_back(&call);
        account.results.push_back(library_outcome);
    }
    // Checked only here, because open handles are normal while the library is loaded.
    const std::string left_open = books.unexplained();
    if (!left_open.empty()) {
        return account.diverged("after the unload",
                                "handles left open, though no close of them failed:" + left_open +
                                    "\n");
    }
    // Sets the books against each bus's own count, which also catches a handle the bus holds or
    // dropped without the record showing it.
    if (library_bus->open_handles() != books.open() || model_bus->open_handles() != books.open()) {
        return account.diverged(
            "after the unload",
            "open handles: the record shows " + std::to_string(books.open()) +
                ", the library's bus " + std::to_string(library_bus->open_handles()) +
                ", the model's bus " + std::to_string(model_bus->open_handles()) + "\n");
    }
    // Reached only when every step agreed and the handles add up.
    return {};
}

// Text that cannot be read is refused with the reader's reason, and neither the library nor the
// model is run.
run_outcome run_text(const std::string &text) {
    std::string why;
    const std::optional<scenario> run = read_scenario(text, why);
    if (!run) {
        return {verdict::refused, why};
    }
    return run_differential(*run);
}

} // namespace fuzzing
