/* SPDX-License-Identifier: MIT */
// The reference model: the library's documented behaviour, written on its own from that
// behaviour, so that running it beside the library compares two independent readings of one
// contract. It shares no code with the library or with the simulated bus it checks against: it
// calls the six bridge SDK operations and GetTickCount by name, as the library does, and a test
// decides what answers them (a second simulated bus, attached while the model runs). It keeps
// its own board table; real-valued settings are held and tested as their IEEE 754 bit patterns.
//
// It follows the behaviour as amended where it was unsafe: a rediscovery closes the previous
// discovery's boards first; the discovery walk never goes upwards, whatever index the SDK hands
// back; a ready channel's count is read in at most COUNT_ATTEMPTS pairs of readings, and -1
// means no stable count; a register past port 0xFFFF is never accessed (a read of it gives 0, a
// write of it is left out).
#ifndef ZELK_TESTS_MODEL_REFERENCE_MODEL_H
#define ZELK_TESTS_MODEL_REFERENCE_MODEL_H

#include "sdk/bridge_sdk.h"

#include <cstdint>

namespace model {

constexpr int32_t BOARDS = 8;
constexpr int32_t CHANNELS = 4;
constexpr int COUNT_ATTEMPTS = 16;

struct channel_state {
    int32_t mode;
    int32_t mode_param;
    uint32_t mode_value; // bit patterns of the three real-valued settings
    uint32_t extra_value_1;
    uint32_t extra_value_2;
    uint32_t started_at;
};

struct board_state {
    uint16_t io_base;
    sdk_handle device_handle;
    uint32_t bus_number; // where discovery found the board
    uint32_t slot_number;
    channel_state channels[CHANNELS];
};

class library {
public:
    // The library as just loaded into a process, before its load notification: every record
    // zero, no board.
    library() = default;

    int32_t loader_notification(uint32_t reason);
    int32_t available_boards();
    int32_t configure_channel(int32_t board, int32_t channel, int32_t mode, int32_t mode_param,
                              uint32_t mode_value, uint32_t extra_value_1, uint32_t extra_value_2);
    int32_t get_status(int32_t board, int32_t channel);
    int32_t isready(int32_t board, int32_t channel);
    int32_t get_count(int32_t board, int32_t channel);
    int32_t start(int32_t board, int32_t channel, int32_t mode_param);
    int32_t auto_count_channel(int32_t board, int32_t channel, int32_t *count_out);
    int32_t auto_counts_board(int32_t board, int32_t *counts_out);

    int32_t board_count() const { return board_count_; }
    const board_state &board(int index) const { return table_[index]; }

private:
    uint32_t discover(uint16_t *io_bases, sdk_handle *handles, device_location *locations);
    bool accepted_at(const device_location &location, uint16_t *io_base);
    void close_boards();

    bool addresses_channel(int32_t board, int32_t channel) const;
    bool configured(int32_t board, int32_t channel) const;
    int32_t read_register(int32_t board, int32_t channel, uint32_t offset);
    void write_register(int32_t board, int32_t channel, uint32_t offset, uint32_t byte);
    int32_t count_reading(int32_t board, int32_t channel);

    board_state table_[BOARDS] = {};
    int32_t board_count_ = 0;
};

// Which parameters a mode admits, and its real-valued range, as the model reads them.
bool admits_parameter(int32_t mode, int32_t mode_param);
bool admits_value(int32_t mode, uint32_t mode_value);
bool is_nan(uint32_t value);
uint32_t control_byte(int32_t mode, int32_t mode_param);

} // namespace model

#endif
