// SPDX-License-Identifier: MIT
#include "operations.h"

#include "bare_by_hand.h"
#include "bench_clock.h"
#include "checked_by_hand.h"
#include "library_loader.h"
#include "null/null_bus.h"
#include "zelk.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Board 0, channel 1 is the channel every single-channel path works on. Board 1 is left
// unconfigured.
constexpr uint32_t BOARDS_ON_THE_BUS = 8;
constexpr int32_t BOARD = 0;
constexpr int32_t CHANNEL = 1;
constexpr int32_t UNCONFIGURED_BOARD = 1;
// The library is given this mode and parameter, the by-hand code the finished CONTROL_BYTE. They
// must change together, or the two sides no longer ask for the same measurement.
constexpr int32_t MODE = 1;
constexpr int32_t MODE_PARAM = 5;
constexpr uint8_t CONTROL_BYTE = 0x05; // mode 1, parameter 5
constexpr float MODE_VALUE = 10.0F;
constexpr uint32_t START_TICKS = 1000000;
// Far more than the 20 ms wait, so a single advance of this size ends it.
constexpr uint32_t LONG_PAST_THE_WAIT = 1000;

bare_by_hand::bus bare_bus;
bare_by_hand::channel bare_channels[bare_by_hand::CHANNELS_PER_BOARD];

// Results go here so that the compiler keeps every call.
volatile int32_t sink;
int32_t count_slot;
int32_t count_slots[ZELK_CHANNELS_PER_BOARD];
int32_t location_slots[3];

// Eight boards with board 0's channels configured and started at START_TICKS, in the library
// and in both hand-written versions alike. The clock then advances `ticks_per_read` per read.
void prepare_started_channels(uint8_t status, uint32_t ticks_per_read) {
    sink = 0;
    count_slot = -1;
    for (int32_t &slot : count_slots) {
        slot = -1;
    }
    for (int32_t &slot : location_slots) {
        slot = -1;
    }
    null_bus::reset();
    null_bus::set_devices(BOARDS_ON_THE_BUS);
    null_bus::set_status_byte(status);
    bench_clock::set(START_TICKS, 0);
    zelk_available_boards();
    checked_by_hand::available_boards();
    bare_bus = {};
    bare_by_hand::available_boards(bare_bus);
    for (int32_t channel = 0; channel < ZELK_CHANNELS_PER_BOARD; ++channel) {
        zelk_configure_channel(BOARD, channel, MODE, MODE_PARAM, MODE_VALUE, 0.0F, 0.0F);
        zelk_start(BOARD, channel, -1);
        checked_by_hand::configure_channel(BOARD, channel, MODE, MODE_PARAM, MODE_VALUE, 0.0F,
                                           0.0F);
        checked_by_hand::start(BOARD, channel, -1);
        bare_by_hand::channel &bare = bare_channels[channel];
        bare_by_hand::configure(bare, bare_bus.boards[BOARD], static_cast<uint32_t>(channel),
                                CONTROL_BYTE);
        bare_by_hand::start(bare);
    }
    bench_clock::set(START_TICKS, ticks_per_read);
}

// On the frozen clock the time since the start stays 0, so an automatic step goes on waiting
// however often it is called.
void prepare_not_ready() {
    prepare_started_channels(null_bus::NOT_READY, 0);
}

void prepare_ready() {
    prepare_started_channels(null_bus::READY, 0);
}

// The clock starts long past the channels' starts and keeps its distance from every restart.
void prepare_wait_over() {
    prepare_started_channels(null_bus::NOT_READY, LONG_PAST_THE_WAIT);
    // The starts were stamped 1000000. The first by-hand step reads 1001000, finds 1000 ms elapsed
    // and restarts with the stamp 1002000; the next reads 1003000 and again finds 1000.
    bench_clock::set(START_TICKS + LONG_PAST_THE_WAIT, LONG_PAST_THE_WAIT);
}

// The count is set moving last, because prepare_ready begins by resetting the bus.
void prepare_count_moving() {
    prepare_ready();
    null_bus::set_count_moving(true);
}

// The bus is emptied only after a full preparation, so the library has already discovered boards
// when the measured call looks again.
void prepare_empty_bus() {
    prepare_not_ready();
    null_bus::set_devices(0);
}

} // namespace

// Out of the anonymous namespace, so that their names are plain for callgrind's
// --toggle-collect.
namespace measured {

void library_configure_channel() {
    sink = zelk_configure_channel(BOARD, CHANNEL, MODE, MODE_PARAM, MODE_VALUE, 0.0F, 0.0F);
}
void checked_configure_channel() {
    sink = checked_by_hand::configure_channel(BOARD, CHANNEL, MODE, MODE_PARAM, MODE_VALUE, 0.0F,
                                              0.0F);
}
void bare_configure_channel() {
    bare_by_hand::configure(bare_channels[CHANNEL], bare_bus.boards[BOARD], CHANNEL, CONTROL_BYTE);
}

void library_start() {
    sink = zelk_start(BOARD, CHANNEL, -1);
}
void checked_start() {
    sink = checked_by_hand::start(BOARD, CHANNEL, -1);
}
void bare_start() {
    bare_by_hand::start(bare_channels[CHANNEL]);
}

void library_get_status() {
    sink = zelk_get_status(BOARD, CHANNEL);
}
void checked_get_status() {
    sink = checked_by_hand::get_status(BOARD, CHANNEL);
}
void bare_get_status() {
    sink = static_cast<int32_t>(bare_by_hand::get_status(bare_channels[CHANNEL]));
}

void library_isready() {
    sink = zelk_isready(BOARD, CHANNEL);
}
void checked_isready() {
    sink = checked_by_hand::isready(BOARD, CHANNEL);
}
void bare_isready() {
    sink = static_cast<int32_t>(bare_by_hand::isready(bare_channels[CHANNEL]));
}

void library_get_count_ready() {
    sink = zelk_get_count(BOARD, CHANNEL);
}
void checked_get_count_ready() {
    sink = checked_by_hand::get_count(BOARD, CHANNEL);
}
void bare_get_count_ready() {
    sink = bare_by_hand::get_count(bare_channels[CHANNEL]);
}

void library_get_count_not_ready() {
    sink = zelk_get_count(BOARD, CHANNEL);
}
void checked_get_count_not_ready() {
    sink = checked_by_hand::get_count(BOARD, CHANNEL);
}
void bare_get_count_not_ready() {
    sink = bare_by_hand::get_count(bare_channels[CHANNEL]);
}

void library_auto_count_channel() {
    sink = zelk_auto_count_channel(BOARD, CHANNEL, &count_slot);
}
void checked_auto_count_channel() {
    sink = checked_by_hand::auto_count_channel(BOARD, CHANNEL, &count_slot);
}
void bare_auto_count_channel() {
    bare_by_hand::auto_count_channel(bare_channels[CHANNEL], &count_slot);
}

void library_auto_count_channel_waiting() {
    sink = zelk_auto_count_channel(BOARD, CHANNEL, &count_slot);
}
void checked_auto_count_channel_waiting() {
    sink = checked_by_hand::auto_count_channel(BOARD, CHANNEL, &count_slot);
}
void bare_auto_count_channel_waiting() {
    bare_by_hand::auto_count_channel(bare_channels[CHANNEL], &count_slot);
}

void library_auto_count_channel_wait_over() {
    sink = zelk_auto_count_channel(BOARD, CHANNEL, &count_slot);
}
void checked_auto_count_channel_wait_over() {
    sink = checked_by_hand::auto_count_channel(BOARD, CHANNEL, &count_slot);
}
void bare_auto_count_channel_wait_over() {
    bare_by_hand::auto_count_channel(bare_channels[CHANNEL], &count_slot);
}

void library_auto_counts_board() {
    sink = zelk_auto_counts_board(BOARD, count_slots);
}
void checked_auto_counts_board() {
    sink = checked_by_hand::auto_counts_board(BOARD, count_slots);
}
void bare_auto_counts_board() {
    bare_by_hand::auto_counts_board(bare_channels, count_slots);
}

void library_available_boards() {
    sink = zelk_available_boards();
}
void checked_available_boards() {
    sink = checked_by_hand::available_boards();
}
void bare_available_boards() {
    sink = static_cast<int32_t>(bare_by_hand::available_boards(bare_bus));
}

// Paths the bare loop does not have.

void library_board_location() {
    sink = zelk_board_location(BOARD, &location_slots[0], &location_slots[1], &location_slots[2]);
}
void checked_board_location() {
    sink = checked_by_hand::board_location(BOARD, &location_slots[0], &location_slots[1],
                                           &location_slots[2]);
}

void library_get_status_refused() {
    sink = zelk_get_status(ZELK_MAX_BOARDS, CHANNEL);
}
void checked_get_status_refused() {
    sink = checked_by_hand::get_status(ZELK_MAX_BOARDS, CHANNEL);
}

void library_configure_channel_refused() {
    sink = zelk_configure_channel(BOARD, CHANNEL, MODE, MODE_PARAM, MODE_VALUE,
                                  std::numeric_limits<float>::quiet_NaN(), 0.0F);
}
void checked_configure_channel_refused() {
    sink = checked_by_hand::configure_channel(BOARD, CHANNEL, MODE, MODE_PARAM, MODE_VALUE,
                                              std::numeric_limits<float>::quiet_NaN(), 0.0F);
}

void library_start_replacing_param() {
    sink = zelk_start(BOARD, CHANNEL, MODE_PARAM);
}
void checked_start_replacing_param() {
    sink = checked_by_hand::start(BOARD, CHANNEL, MODE_PARAM);
}

void library_get_count_unstable() {
    sink = zelk_get_count(BOARD, CHANNEL);
}
void checked_get_count_unstable() {
    sink = checked_by_hand::get_count(BOARD, CHANNEL);
}

void library_auto_count_channel_refused() {
    sink = zelk_auto_count_channel(BOARD, CHANNEL, nullptr);
}
void checked_auto_count_channel_refused() {
    sink = checked_by_hand::auto_count_channel(BOARD, CHANNEL, nullptr);
}

void library_auto_counts_board_unconfigured() {
    sink = zelk_auto_counts_board(UNCONFIGURED_BOARD, count_slots);
}
void checked_auto_counts_board_unconfigured() {
    sink = checked_by_hand::auto_counts_board(UNCONFIGURED_BOARD, count_slots);
}

void library_available_boards_empty() {
    sink = zelk_available_boards();
}
void checked_available_boards_empty() {
    sink = checked_by_hand::available_boards();
}

void library_load_and_unload() {
    zelk_bench_load_and_unload();
}
void checked_load_and_unload() {
    (void)checked_by_hand::available_boards();
    checked_by_hand::close_boards();
}

} // namespace measured

#define THREE_SIDES(name, prepare)                                                                 \
    { #name, prepare, measured::library_##name, measured::checked_##name, measured::bare_##name }
#define NO_BARE_LOOP(name, prepare)                                                                \
    { #name, prepare, measured::library_##name, measured::checked_##name, nullptr }

const std::vector<measured_operation> &measured_operations() {
    static const std::vector<measured_operation> operations = {
        THREE_SIDES(configure_channel, prepare_not_ready),
        THREE_SIDES(start, prepare_not_ready),
        THREE_SIDES(get_status, prepare_not_ready),
        THREE_SIDES(isready, prepare_ready),
        THREE_SIDES(get_count_ready, prepare_ready),
        THREE_SIDES(get_count_not_ready, prepare_not_ready),
        THREE_SIDES(auto_count_channel, prepare_ready),
        THREE_SIDES(auto_count_channel_waiting, prepare_not_ready),
        THREE_SIDES(auto_count_channel_wait_over, prepare_wait_over),
        THREE_SIDES(auto_counts_board, prepare_ready),
        THREE_SIDES(available_boards, prepare_not_ready),
        NO_BARE_LOOP(board_location, prepare_not_ready),
        NO_BARE_LOOP(get_status_refused, prepare_not_ready),
        NO_BARE_LOOP(configure_channel_refused, prepare_not_ready),
        NO_BARE_LOOP(start_replacing_param, prepare_not_ready),
        NO_BARE_LOOP(get_count_unstable, prepare_count_moving),
        NO_BARE_LOOP(auto_count_channel_refused, prepare_ready),
        NO_BARE_LOOP(auto_counts_board_unconfigured, prepare_ready),
        NO_BARE_LOOP(available_boards_empty, prepare_empty_bus),
        NO_BARE_LOOP(load_and_unload, prepare_not_ready),
    };
    return operations;
}

// The match is exact, including case, and the name must not be null.
const measured_operation *find_measured_operation(const char *name) {
    for (const measured_operation &operation : measured_operations()) {
        if (std::strcmp(operation.name, name) == 0) {
            return &operation;
        }
    }
    return nullptr;
}

void (*side_of(const measured_operation &operation, const char *side))() {
    if (std::strcmp(side, "library") == 0) {
        return operation.library;
    }
    if (std::strcmp(side, "checked") == 0) {
        return operation.checked;
    }
    if (std::strcmp(side, "bare") == 0) {
        return operation.bare;
    }
    return nullptr;
}

std::string outcome() {
    char text[160];
    std::snprintf(text, sizeof text, "result %d count %d board %d %d %d %d location %d %d %d",
                  static_cast<int>(sink), count_slot, count_slots[0], count_slots[1],
                  count_slots[2], count_slots[3], location_slots[0], location_slots[1],
                  location_slots[2]);
    return text;
}
