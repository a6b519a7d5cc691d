/* SPDX-License-Identifier: MIT */
// A library with one discovered board (board 0: I/O base 0x1000, handle FIRST_HANDLE) and
// helpers to script its channels' registers.
#ifndef ZELK_TESTS_CHANNEL_FIXTURE_H
#define ZELK_TESTS_CHANNEL_FIXTURE_H

#include "library_fixture.h"

#include <cstring>
#include <string>
#include <vector>

constexpr uint32_t BOARD_0_IO_BASE = 0x1000;
constexpr sdk_handle BOARD_0_HANDLE = FIRST_HANDLE;

class channel_test : public library_test {
protected:
    void SetUp() override {
        library_test::SetUp();
        discover(1);
    }

    static uint32_t port(int32_t channel, uint32_t offset) {
        return BOARD_0_IO_BASE + 4 * static_cast<uint32_t>(channel) + offset;
    }

    void configure(int32_t channel, int32_t mode, int32_t mode_param) {
        const float value = mode == 2 ? 0.5F : 10.0F;
        ASSERT_EQ(zelk_configure_channel(0, channel, mode, mode_param, value, 0.0F, 0.0F), 1);
        clear_calls();
    }

    void set_status(int32_t channel, uint8_t status) {
        apply("port 0 " + std::to_string(channel) + " 3 " + std::to_string(status));
    }

    void set_count(int32_t channel, uint32_t count) { script_readings(channel, {count}); }

    // Successive readings of `channel`'s count give `readings` in turn, the last one holding: a
    // reading is one read of each of the three count bytes.
    void script_readings(int32_t channel, const std::vector<uint32_t> &readings) {
        for (uint32_t offset = 0; offset < 3; ++offset) {
            std::string statement =
                "port 0 " + std::to_string(channel) + " " + std::to_string(offset);
            for (const uint32_t reading : readings) {
                statement += " " + std::to_string((reading >> (8 * offset)) & 0xFFU);
            }
            apply(statement);
        }
    }

    // Every port read of the board fails.
    void fail_port_reads() { apply("fault port-read 0 * * status " + std::to_string(FAILURE)); }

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
