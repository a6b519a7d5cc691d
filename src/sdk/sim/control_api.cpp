// SPDX-License-Identifier: MIT
// The simulator's control API (sim_control.h) over the one simulated bus.
#include "sim_control.h"

#include "simulated_bus.h"

#include <cstring>

using zelk_sim::the_bus;

namespace {

constexpr int64_t NS_PER_US = 1000;
// Unsigned 64-bit, so a 32-bit count of milliseconds is widened before it is multiplied: at most
// 4,294,967,295 ms gives about 4.3e15 ns, which also fits int64_t.
constexpr uint64_t NS_PER_MS = 1000000;

// Finds one channel, or null when either number is out of range. The caller must hold the bus lock
// and keep it while using the pointer, because the pointer leads into the bus's own vector, which
// a rebuild can replace.
zelk_sim::counter_channel *channel_at(int32_t board, int32_t channel) {
    zelk_sim::simulated_bus &bus = the_bus();
    if (board < 0 || static_cast<size_t>(board) >= bus.boards.size() || channel < 0 ||
        channel >= zelk_sim::CHANNELS_PER_BOARD) {
        return nullptr;
    }
    return &bus.boards[static_cast<size_t>(board)].channels[static_cast<size_t>(channel)];
}

// The common path of the fault functions below, which take the lock first. What first, second and
// third mean depends on the kind: a device index and a register for config_read, or a board, a
// channel and an offset for port_read. Places a kind does not use are passed as ZELK_SIM_EVERY.
int32_t apply(zelk_sim::fault_kind kind, int32_t first, int32_t second, int32_t third,
              int32_t setting) {
    zelk_sim::fault_entry fault;
    fault.kind = kind;
    fault.first = first;
    fault.second = second;
    fault.third = third;
    fault.setting = setting;
    return zelk_sim::apply_fault(the_bus(), fault) ? 1 : 0;
}

// Cuts the text to fit and always ends it with a zero: a 20-character message in an 8-byte buffer
// keeps 7 characters.
void copy_message(const std::string &text, char *message, size_t message_size) {
    // A size of 0 must leave here, because message_size - 1 would wrap to the largest size_t.
    if (message == nullptr || message_size == 0) {
        return;
    }
    const size_t length = text.size() < message_size - 1 ? text.size() : message_size - 1;
    std::memcpy(message, text.data(), length);
    message[length] = '\0';
}

} // namespace

extern "C" {

void zelk_sim_reset(void) {
    // The lock is taken again inside zelk_sim_reset_boards, so lock_bus has to let one thread hold
    // it twice.
    const auto serialized = zelk_sim::lock_bus();
    (void)zelk_sim_reset_boards(zelk_sim::DEFAULT_BOARDS);
}

// A count out of range returns 0 before anything is touched, so the present bus stays.
int32_t zelk_sim_reset_boards(int32_t boards) {
    const auto serialized = zelk_sim::lock_bus();
    if (boards < 0 || boards > zelk_sim::MAX_BOARDS) {
        return 0;
    }
    zelk_sim::simulated_bus &bus = the_bus();
    (void)zelk_sim::build_bus(bus, zelk_sim::default_bus(boards), bus.config_error);
    // Drops an error left by an earlier configuration, which no longer describes this bus.
    bus.config_error.clear();
    return 1;
}

// Replaces the bus with the one the text describes. On failure the former bus is not kept: an
// empty description is built, and the reason goes both to config_error and to the caller's buffer.
// A null text is treated as an empty one.
int32_t zelk_sim_load_config(const char *text, char *message, size_t message_size) {
    const auto serialized = zelk_sim::lock_bus();
    zelk_sim::simulated_bus &bus = the_bus();
    std::string error;
    const std::optional<zelk_sim::bus_description> description =
        zelk_sim::parse_bus_description(text != nullptr ? text : "", error);
    // Both steps report into the same error string; build_bus runs only if the text could be
    // parsed.
    if (description && zelk_sim::build_bus(bus, *description, error)) {
        bus.config_error.clear();
        copy_message("", message, message_size);
        return 1;
    }
    (void)zelk_sim::build_bus(bus, zelk_sim::bus_description{}, bus.config_error);
    // Set after the rebuild, because that call is given config_error for its own message and could
    // overwrite the reason.
    bus.config_error = error;
    copy_message(error, message, message_size);
    return 0;
}

int32_t zelk_sim_reload_environment(void) {
    const auto serialized = zelk_sim::lock_bus();
    return zelk_sim::build_bus_from_environment(the_bus()) ? 1 : 0;
}

// The pointer leads into the bus's own string: the caller must not free it, and should copy the
// text before another call changes the error. It is an empty string when there is no error.
const char *zelk_sim_config_error(void) {
    const auto serialized = zelk_sim::lock_bus();
    return the_bus().config_error.c_str();
}

int32_t zelk_sim_board_count(void) {
    const auto serialized = zelk_sim::lock_bus();
    return static_cast<int32_t>(the_bus().boards.size());
}

int32_t zelk_sim_device_count(void) {
    const auto serialized = zelk_sim::lock_bus();
    return static_cast<int32_t>(the_bus().devices.size());
}

// Translates a board number into the index stored for its device; -1 means there is no such board.
int32_t zelk_sim_board_index(int32_t board) {
    const auto serialized = zelk_sim::lock_bus();
    const zelk_sim::simulated_bus &bus = the_bus();
    if (board < 0 || static_cast<size_t>(board) >= bus.boards.size()) {
        return -1;
    }
    return bus.boards[static_cast<size_t>(board)].device_index;
}

int32_t zelk_sim_board_io_base(int32_t board) {
    const auto serialized = zelk_sim::lock_bus();
    const zelk_sim::simulated_bus &bus = the_bus();
    if (board < 0 || static_cast<size_t>(board) >= bus.boards.size()) {
        return -1;
    }
    return bus.boards[static_cast<size_t>(board)].io_base;
}

// Everything is checked before the first change, so a refused call alters no channel. With
// ZELK_SIM_EVERY for the board, a bus without boards still returns 1.
int32_t zelk_sim_set_rate(int32_t board, int32_t channel, uint32_t pulses_per_second) {
    const auto serialized = zelk_sim::lock_bus();
    zelk_sim::simulated_bus &bus = the_bus();
    const bool every_board = board == ZELK_SIM_EVERY;
    const bool every_channel = channel == ZELK_SIM_EVERY;
    if (pulses_per_second > zelk_sim::MAX_RATE ||
        (!every_board && (board < 0 || static_cast<size_t>(board) >= bus.boards.size())) ||
        (!every_channel && (channel < 0 || channel >= zelk_sim::CHANNELS_PER_BOARD))) {
        return 0;
    }
    // Read once, so that all the channels chosen change their rate at the same instant.
    const int64_t now = bus.clock.now_ns();
    for (size_t b = 0; b < bus.boards.size(); ++b) {
        for (size_t c = 0; c < bus.boards[b].channels.size(); ++c) {
            // The every tests come first, so the cast of a wildcard number never decides the
            // result.
            if ((every_board || b == static_cast<size_t>(board)) &&
                (every_channel || c == static_cast<size_t>(channel))) {
                zelk_sim::change_rate(bus.boards[b].channels[c], pulses_per_second, now);
            }
        }
    }
    return 1;
}

// A result of 0 can mean a rate of 0 or a channel that does not exist.
uint32_t zelk_sim_rate(int32_t board, int32_t channel) {
    const auto serialized = zelk_sim::lock_bus();
    const zelk_sim::counter_channel *found = channel_at(board, channel);
    return found != nullptr ? found->rate : 0;
}

uint32_t zelk_sim_gate_us(uint32_t control_byte) {
    const auto serialized = zelk_sim::lock_bus();
    return zelk_sim::gate_us(control_byte);
}

uint64_t zelk_sim_channel_starts(int32_t board, int32_t channel) {
    const auto serialized = zelk_sim::lock_bus();
    const zelk_sim::counter_channel *found = channel_at(board, channel);
    return found != nullptr ? found->starts : 0;
}

// Returns -1 for a channel that does not exist; otherwise the value comes straight from the
// channel.
int32_t zelk_sim_last_control(int32_t board, int32_t channel) {
    const auto serialized = zelk_sim::lock_bus();
    const zelk_sim::counter_channel *found = channel_at(board, channel);
    return found != nullptr ? found->last_control : -1;
}

// The fail argument travels as the setting of the fault, here and in the functions that follow.
int32_t zelk_sim_fail_count_search(int32_t fail) {
    const auto serialized = zelk_sim::lock_bus();
    return apply(zelk_sim::fault_kind::count_search, ZELK_SIM_EVERY, ZELK_SIM_EVERY, ZELK_SIM_EVERY,
                 fail);
}

int32_t zelk_sim_fail_index_search(int32_t index, int32_t fail) {
    const auto serialized = zelk_sim::lock_bus();
    return apply(zelk_sim::fault_kind::index_search, index, ZELK_SIM_EVERY, ZELK_SIM_EVERY, fail);
}

// The index goes into the first place and the offset into the second, the same places the "fault
// config-read" statement fills.
int32_t zelk_sim_fail_config_read(int32_t index, int32_t offset, int32_t fail) {
    const auto serialized = zelk_sim::lock_bus();
    return apply(zelk_sim::fault_kind::config_read, index, offset, ZELK_SIM_EVERY, fail);
}

int32_t zelk_sim_fail_open(int32_t index, int32_t fail) {
    const auto serialized = zelk_sim::lock_bus();
    return apply(zelk_sim::fault_kind::open, index, ZELK_SIM_EVERY, ZELK_SIM_EVERY, fail);
}

int32_t zelk_sim_fail_port_read(int32_t board, int32_t channel, int32_t offset, int32_t fail) {
    const auto serialized = zelk_sim::lock_bus();
    return apply(zelk_sim::fault_kind::port_read, board, channel, offset, fail);
}

int32_t zelk_sim_fail_port_write(int32_t board, int32_t channel, int32_t fail) {
    const auto serialized = zelk_sim::lock_bus();
    return apply(zelk_sim::fault_kind::port_write, board, channel, ZELK_SIM_EVERY, fail);
}

// The state is passed on as the setting, the field in which a "fault ready-stuck" statement stores
// ZELK_SIM_READY_STUCK_SET or ZELK_SIM_READY_STUCK_CLEAR.
int32_t zelk_sim_stick_ready(int32_t board, int32_t channel, int32_t state) {
    const auto serialized = zelk_sim::lock_bus();
    return apply(zelk_sim::fault_kind::ready_stuck, board, channel, ZELK_SIM_EVERY, state);
}

int32_t zelk_sim_make_count_restless(int32_t board, int32_t channel, int32_t restless) {
    const auto serialized = zelk_sim::lock_bus();
    return apply(zelk_sim::fault_kind::restless, board, channel, ZELK_SIM_EVERY, restless);
}

void zelk_sim_clear_faults(void) {
    const auto serialized = zelk_sim::lock_bus();
    zelk_sim::clear_faults(the_bus());
}

void zelk_sim_use_virtual_clock(uint32_t start_ticks) {
    const auto serialized = zelk_sim::lock_bus();
    the_bus().clock.use_virtual(start_ticks);
}

void zelk_sim_use_real_clock(void) {
    const auto serialized = zelk_sim::lock_bus();
    the_bus().clock.use_real();
}

int32_t zelk_sim_clock_is_virtual(void) {
    const auto serialized = zelk_sim::lock_bus();
    return the_bus().clock.is_virtual() ? 1 : 0;
}

// A real clock cannot be moved by hand: the call then returns 0 and changes nothing. Tests should
// therefore switch to the virtual clock first.
int32_t zelk_sim_advance_us(uint64_t microseconds) {
    const auto serialized = zelk_sim::lock_bus();
    zelk_sim::sim_clock &clock = the_bus().clock;
    if (!clock.is_virtual()) {
        return 0;
    }
    clock.advance(static_cast<int64_t>(microseconds) * NS_PER_US);
    return 1;
}

int32_t zelk_sim_advance_ms(uint32_t milliseconds) {
    const auto serialized = zelk_sim::lock_bus();
    zelk_sim::sim_clock &clock = the_bus().clock;
    if (!clock.is_virtual()) {
        return 0;
    }
    clock.advance(static_cast<int64_t>(milliseconds * NS_PER_MS));
    return 1;
}

// Stores the duration and does not itself move the clock.
void zelk_sim_set_access_time_ns(uint32_t nanoseconds) {
    const auto serialized = zelk_sim::lock_bus();
    the_bus().access_time_ns = nanoseconds;
}

uint32_t zelk_sim_ticks(void) {
    const auto serialized = zelk_sim::lock_bus();
    return the_bus().clock.ticks();
}

int32_t zelk_sim_open_handles(void) {
    const auto serialized = zelk_sim::lock_bus();
    return static_cast<int32_t>(the_bus().handles.size());
}

uint64_t zelk_sim_failed_closes(void) {
    const auto serialized = zelk_sim::lock_bus();
    return the_bus().counters.failed_closes;
}

uint64_t zelk_sim_port_reads(void) {
    const auto serialized = zelk_sim::lock_bus();
    return the_bus().counters.port_reads;
}

uint64_t zelk_sim_port_writes(void) {
    const auto serialized = zelk_sim::lock_bus();
    return the_bus().counters.port_writes;
}

uint64_t zelk_sim_stray_accesses(int32_t kind) {
    const auto serialized = zelk_sim::lock_bus();
    const zelk_sim::bus_counters &counters = the_bus().counters;
    // The total covers entries 1 to 3; entry 0 is left out.
    if (kind == ZELK_SIM_STRAY_ANY) {
        return counters.stray[1] + counters.stray[2] + counters.stray[3];
    }
    // The kind is used directly as an index below, so this range check also keeps the access
    // inside the array.
    if (kind < ZELK_SIM_STRAY_HANDLE_NOT_OPEN || kind > ZELK_SIM_STRAY_OUTSIDE_WINDOW) {
        return 0;
    }
    return counters.stray[static_cast<size_t>(kind)];
}

// Clears failed closes, port reads, port writes and stray accesses together. The starts of a
// channel are kept in the channel itself and stay as they are.
void zelk_sim_clear_counters(void) {
    const auto serialized = zelk_sim::lock_bus();
    the_bus().counters = zelk_sim::bus_counters{};
}

} // extern "C"
