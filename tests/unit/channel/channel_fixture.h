/* SPDX-License-Identifier: MIT */
// A library with one discovered board (board 0: I/O base 0x1000, handle 100) and helpers to
// script its channels' registers.
#ifndef ZELK_TESTS_CHANNEL_FIXTURE_H
#define ZELK_TESTS_CHANNEL_FIXTURE_H

#include "library_fixture.h"

#include <cstring>
#include <memory>
#include <vector>

constexpr uint32_t BOARD_0_IO_BASE = 0x1000;
constexpr sdk_handle BOARD_0_HANDLE = 100;

class channel_test : public library_test {
protected:
    void SetUp() override {
        library_test::SetUp();
        discover(1);
    }

    static uint32_t port(int32_t channel, uint32_t offset) {
        return BOARD_0_IO_BASE + 4 * static_cast<uint32_t>(channel) + offset;
    }

    static void configure(int32_t channel, int32_t mode, int32_t mode_param) {
        const float value = mode == 2 ? 0.5F : 10.0F;
        ASSERT_EQ(zelk_configure_channel(0, channel, mode, mode_param, value, 0.0F, 0.0F), 1);
        fake::clear_calls();
    }

    static void set_status(int32_t channel, uint8_t status) {
        fake::bus().port_values[port(channel, 3)] = status;
    }

    static void set_count(int32_t channel, uint32_t count) {
        fake::bus().port_values[port(channel, 0)] = static_cast<uint8_t>(count);
        fake::bus().port_values[port(channel, 1)] = static_cast<uint8_t>(count >> 8U);
        fake::bus().port_values[port(channel, 2)] = static_cast<uint8_t>(count >> 16U);
    }

    // Successive readings of `channel`'s count give `readings` in turn (the last one repeats);
    // a reading starts with the read of offset 0. The status byte reads as `status`.
    static void script_readings(int32_t channel, uint8_t status, std::vector<uint32_t> readings) {
        auto state = std::make_shared<std::pair<std::vector<uint32_t>, size_t>>(std::move(readings),
                                                                                size_t{0});
        fake::bus().port_reader = [channel, status, state](sdk_handle, uint32_t port_number) {
            const uint32_t offset = port_number - port(channel, 0);
            if (offset == 3) {
                return fake::port_reply{SDK_SUCCESS, status};
            }
            std::vector<uint32_t> &values = state->first;
            size_t &next = state->second;
            if (offset == 0 && next < values.size()) {
                ++next;
            }
            const uint32_t value = values[next == 0 ? 0 : next - 1];
            return fake::port_reply{SDK_SUCCESS, (value >> (8 * offset)) & 0xFFU};
        };
    }

    static const channel_record &record(int32_t channel) {
        return board_table[0].channels[channel];
    }
};

inline float float_from_bits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline uint32_t bits_of(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

#endif
