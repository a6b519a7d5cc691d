// SPDX-License-Identifier: MIT
#include "operations.h"

#include "bench_clock.h"
#include "by_hand.h"
#include "null/null_bus.h"
#include "registry/loader_notification.h"
#include "zelk.h"

#include <cstring>
#include <limits>

namespace {

// Board 0, channel 1 is the channel every single-channel path works on. Board 1 is left
// unconfigured.
constexpr uint32_t BOARDS_ON_THE_BUS = 8;
constexpr int32_t BOARD = 0;
constexpr int32_t CHANNEL = 1;
constexpr int32_t UNCONFIGURED_BOARD = 1;
constexpr int32_t MODE = 1;
constexpr int32_t MODE_PARAM = 5;
constexpr uint8_t CONTROL_BYTE = 0x05; // mode 1, parameter 5
constexpr float MODE_VALUE = 10.0F;
constexpr uint32_t START_TICKS = 1000000;
constexpr uint32_t LONG_PAST_THE_WAIT = 1000;

by_hand::bus hand_bus;
by_hand::channel hand_channels[by_hand::CHANNELS_PER_BOARD];

// Results go here so that the compiler keeps every call.
volatile int32_t sink;
int32_t count_slot;
int32_t count_slots[ZELK_CHANNELS_PER_BOARD];

// Eight boards with board 0's channels configured and started at START_TICKS, in the library
// and in the by-hand application alike. The clock then advances `ticks_per_read` per read.
void prepare_started_channels(uint8_t status, uint32_t ticks_per_read) {
    null_bus::reset();
    null_bus::set_devices(BOARDS_ON_THE_BUS);
    null_bus::set_status_byte(status);
    bench_clock::set(START_TICKS, 0);
    zelk_available_boards();
    hand_bus = {};
    by_hand::available_boards(hand_bus);
    for (int32_t channel = 0; channel < ZELK_CHANNELS_PER_BOARD; ++channel) {
        zelk_configure_channel(BOARD, channel, MODE, MODE_PARAM, MODE_VALUE, 0.0F, 0.0F);
        zelk_start(BOARD, channel, -1);
        by_hand::channel &hand = hand_channels[channel];
        by_hand::configure(hand, hand_bus.boards[BOARD], static_cast<uint32_t>(channel),
                           CONTROL_BYTE);
        by_hand::start(hand);
    }
    bench_clock::set(START_TICKS, ticks_per_read);
}

void prepare_not_ready() {
    prepare_started_channels(null_bus::NOT_READY, 0);
}

void prepare_ready() {
    prepare_started_channels(null_bus::READY, 0);
}

// The clock starts long past the channels' starts and keeps its distance from every restart.
void prepare_wait_over() {
    prepare_started_channels(null_bus::NOT_READY, LONG_PAST_THE_WAIT);
    bench_clock::set(START_TICKS + LONG_PAST_THE_WAIT, LONG_PAST_THE_WAIT);
}

void prepare_count_moving() {
    prepare_ready();
    null_bus::set_count_moving(true);
}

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
void by_hand_configure_channel() {
    by_hand::configure(hand_channels[CHANNEL], hand_bus.boards[BOARD], CHANNEL, CONTROL_BYTE);
}

void library_start() {
    sink = zelk_start(BOARD, CHANNEL, -1);
}
void by_hand_start() {
    by_hand::start(hand_channels[CHANNEL]);
}

void library_get_status() {
    sink = zelk_get_status(BOARD, CHANNEL);
}
void by_hand_get_status() {
    sink = static_cast<int32_t>(by_hand::get_status(hand_channels[CHANNEL]));
}

void library_isready() {
    sink = zelk_isready(BOARD, CHANNEL);
}
void by_hand_isready() {
    sink = static_cast<int32_t>(by_hand::isready(hand_channels[CHANNEL]));
}

void library_get_count_ready() {
    sink = zelk_get_count(BOARD, CHANNEL);
}
void by_hand_get_count_ready() {
    sink = by_hand::get_count(hand_channels[CHANNEL]);
}

void library_get_count_not_ready() {
    sink = zelk_get_count(BOARD, CHANNEL);
}
void by_hand_get_count_not_ready() {
    sink = by_hand::get_count(hand_channels[CHANNEL]);
}

void library_auto_count_channel() {
    sink = zelk_auto_count_channel(BOARD, CHANNEL, &count_slot);
}
void by_hand_auto_count_channel() {
    by_hand::auto_count_channel(hand_channels[CHANNEL], &count_slot);
}

void library_auto_count_channel_waiting() {
    sink = zelk_auto_count_channel(BOARD, CHANNEL, &count_slot);
}
void by_hand_auto_count_channel_waiting() {
    by_hand::auto_count_channel(hand_channels[CHANNEL], &count_slot);
}

void library_auto_count_channel_wait_over() {
    sink = zelk_auto_count_channel(BOARD, CHANNEL, &count_slot);
}
void by_hand_auto_count_channel_wait_over() {
    by_hand::auto_count_channel(hand_channels[CHANNEL], &count_slot);
}

void library_auto_counts_board() {
    sink = zelk_auto_counts_board(BOARD, count_slots);
}
void by_hand_auto_counts_board() {
    by_hand::auto_counts_board(hand_channels, count_slots);
}

void library_available_boards() {
    sink = zelk_available_boards();
}
void by_hand_available_boards() {
    sink = static_cast<int32_t>(by_hand::available_boards(hand_bus));
}

// Paths only the library has.

void library_get_status_refused() {
    sink = zelk_get_status(ZELK_MAX_BOARDS, CHANNEL);
}
void library_configure_channel_refused() {
    sink = zelk_configure_channel(BOARD, CHANNEL, MODE, MODE_PARAM, MODE_VALUE,
                                  std::numeric_limits<float>::quiet_NaN(), 0.0F);
}
void library_start_replacing_param() {
    sink = zelk_start(BOARD, CHANNEL, MODE_PARAM);
}
void library_get_count_unstable() {
    sink = zelk_get_count(BOARD, CHANNEL);
}
void library_auto_count_channel_refused() {
    sink = zelk_auto_count_channel(BOARD, CHANNEL, nullptr);
}
void library_auto_counts_board_unconfigured() {
    sink = zelk_auto_counts_board(UNCONFIGURED_BOARD, count_slots);
}
void library_available_boards_empty() {
    sink = zelk_available_boards();
}
void library_load_and_unload() {
    sink = handle_loader_notification(LOADER_PROCESS_ATTACH);
    sink = handle_loader_notification(LOADER_PROCESS_DETACH);
}

} // namespace measured

#define COMPARED(name, prepare)                                                                    \
    { #name, prepare, measured::library_##name, measured::by_hand_##name }
#define LIBRARY_ONLY(name, prepare)                                                                \
    { #name, prepare, measured::library_##name, nullptr }

const std::vector<measured_operation> &measured_operations() {
    static const std::vector<measured_operation> operations = {
        COMPARED(configure_channel, prepare_not_ready),
        COMPARED(start, prepare_not_ready),
        COMPARED(get_status, prepare_not_ready),
        COMPARED(isready, prepare_ready),
        COMPARED(get_count_ready, prepare_ready),
        COMPARED(get_count_not_ready, prepare_not_ready),
        COMPARED(auto_count_channel, prepare_ready),
        COMPARED(auto_count_channel_waiting, prepare_not_ready),
        COMPARED(auto_count_channel_wait_over, prepare_wait_over),
        COMPARED(auto_counts_board, prepare_ready),
        COMPARED(available_boards, prepare_not_ready),
        LIBRARY_ONLY(get_status_refused, prepare_not_ready),
        LIBRARY_ONLY(configure_channel_refused, prepare_not_ready),
        LIBRARY_ONLY(start_replacing_param, prepare_not_ready),
        LIBRARY_ONLY(get_count_unstable, prepare_count_moving),
        LIBRARY_ONLY(auto_count_channel_refused, prepare_ready),
        LIBRARY_ONLY(auto_counts_board_unconfigured, prepare_ready),
        LIBRARY_ONLY(available_boards_empty, prepare_empty_bus),
        LIBRARY_ONLY(load_and_unload, prepare_not_ready),
    };
    return operations;
}

const measured_operation *find_measured_operation(const char *name) {
    for (const measured_operation &operation : measured_operations()) {
        if (std::strcmp(operation.name, name) == 0) {
            return &operation;
        }
    }
    return nullptr;
}
