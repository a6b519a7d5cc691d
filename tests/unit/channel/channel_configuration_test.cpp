// SPDX-License-Identifier: MIT
// zelk_configure_channel: the configuration rule, bit-exact on floats, and what a call changes.
#include "channel/channel_rules.h"
#include "channel_fixture.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;

// Single-precision bit patterns.
constexpr uint32_t ONE = 0x3F800000;
constexpr uint32_t BELOW_ONE = 0x3F7FFFFF; // 1 - 2^-24
constexpr uint32_t ABOVE_ONE = 0x3F800001; // 1 + 2^-23
constexpr uint32_t NINETY_NINE = 0x42C60000;
// One unit in the last place above 99, the closest float that the upper bound must refuse.
constexpr uint32_t ABOVE_NINETY_NINE = 0x42C60001; // 99 + 2^-17
constexpr uint32_t HALF = 0x3F000000;
constexpr uint32_t MINUS_HALF = 0xBF000000;
constexpr uint32_t SMALLEST_NORMAL = 0x00800000; // 2^-126
// One bit pattern below SMALLEST_NORMAL, so the two together pin the lower bound of mode 2
// exactly.
constexpr uint32_t LARGEST_SUBNORMAL = 0x007FFFFF;
constexpr uint32_t SMALLEST_SUBNORMAL = 0x00000001;
constexpr uint32_t PLUS_ZERO = 0x00000000;
constexpr uint32_t MINUS_ZERO = 0x80000000;
constexpr uint32_t PLUS_INFINITY = 0x7F800000;
constexpr uint32_t MINUS_INFINITY = 0xFF800000;
constexpr uint32_t QUIET_NAN = 0x7FC00000;
constexpr uint32_t NEGATIVE_QUIET_NAN = 0xFFC00000;
// A NaN has all exponent bits set and a fraction other than zero; it is signalling when the top
// fraction bit is clear, as here and in 0xFFA00000. With a zero fraction the same exponent is an
// infinity.
constexpr uint32_t SIGNALLING_NAN = 0x7F800001;
constexpr uint32_t NEGATIVE_SIGNALLING_NAN = 0xFFA00000;
constexpr uint32_t MINUS_FIVE = 0xC0A00000;
constexpr uint32_t LARGEST_FINITE = 0x7F7FFFFF;

// Floats are held as bit patterns so that a row can name one exact NaN, zero or subnormal and the
// stored value can be compared bit for bit.
struct configuration_case {
    int32_t mode;
    int32_t mode_param;
    uint32_t mode_value;
    uint32_t extra_value_1;
    uint32_t extra_value_2;
    bool accepted;
};

std::ostream &operator<<(std::ostream &out, const configuration_case &c) {
    // std::hex stays in force on the stream once set, so the decimal fields have to be printed
    // before it.
    return out << "mode " << c.mode << " param " << c.mode_param << std::hex << " value 0x"
               << c.mode_value << " extra 0x" << c.extra_value_1 << " 0x" << c.extra_value_2;
}

// Neighbouring values mark each bound: 99 passes and 99 + 2^-17 fails for modes 1, 3 and 4, while
// 1.0 passes and 1 + 2^-23 fails for mode 2. ONE is thus the lowest value of one range and the
// highest of the other.
const configuration_case configuration_cases[] = {
    // Modes outside 1 to 4, whatever else.
    {0, 1, ONE, 0, 0, false},
    {0, 0, ONE, 0, 0, false},
    {-1, 1, ONE, 0, 0, false},
    {5, 1, ONE, 0, 0, false},
    {5, 24, HALF, 0, 0, false},
    {INT32_MIN, 1, ONE, 0, 0, false},
    // Parameters of mode 2.
    {2, 24, HALF, 0, 0, true},
    {2, 25, HALF, 0, 0, true},
    {2, 23, HALF, 0, 0, false},
    {2, 26, HALF, 0, 0, false},
    {2, 1, HALF, 0, 0, false},
    {2, 16, HALF, 0, 0, false},
    {2, -1, HALF, 0, 0, false},
    // Parameters of modes 1, 3, 4.
    {1, 1, ONE, 0, 0, true},
    {1, 16, ONE, 0, 0, true},
    {3, 1, ONE, 0, 0, true},
    {4, 16, ONE, 0, 0, true},
    {1, 0, ONE, 0, 0, false},
    {3, 17, ONE, 0, 0, false},
    {4, 24, ONE, 0, 0, false},
    {1, -1, ONE, 0, 0, false},
    {4, INT32_MIN, ONE, 0, 0, false},
    // mode_value range of modes 1, 3, 4: [1.0, 99.0].
    {1, 5, ONE, 0, 0, true},
    {3, 5, NINETY_NINE, 0, 0, true},
    {4, 5, BELOW_ONE, 0, 0, false},
    {1, 5, ABOVE_NINETY_NINE, 0, 0, false},
    {3, 5, HALF, 0, 0, false},
    {4, 5, PLUS_INFINITY, 0, 0, false},
    {1, 5, MINUS_INFINITY, 0, 0, false},
    {1, 5, QUIET_NAN, 0, 0, false},
    {3, 5, SIGNALLING_NAN, 0, 0, false},
    {4, 5, NEGATIVE_QUIET_NAN, 0, 0, false},
    // mode_value range of mode 2: [2^-126, 1.0].
    {2, 24, SMALLEST_NORMAL, 0, 0, true},
    {2, 25, ONE, 0, 0, true},
    {2, 24, LARGEST_SUBNORMAL, 0, 0, false},
    {2, 24, SMALLEST_SUBNORMAL, 0, 0, false},
    {2, 24, PLUS_ZERO, 0, 0, false},
    {2, 24, MINUS_ZERO, 0, 0, false},
    {2, 24, MINUS_HALF, 0, 0, false},
    {2, 24, ABOVE_ONE, 0, 0, false},
    {2, 24, PLUS_INFINITY, 0, 0, false},
    {2, 24, QUIET_NAN, 0, 0, false},
    {2, 25, NEGATIVE_SIGNALLING_NAN, 0, 0, false},
    // Extra values: anything but a NaN, in either position.
    {1, 5, ONE, PLUS_INFINITY, MINUS_INFINITY, true},
    {1, 5, ONE, MINUS_ZERO, MINUS_FIVE, true},
    {2, 24, HALF, SMALLEST_SUBNORMAL, LARGEST_FINITE, true},
    {1, 5, ONE, QUIET_NAN, 0, false},
    {1, 5, ONE, SIGNALLING_NAN, 0, false},
    {1, 5, ONE, NEGATIVE_QUIET_NAN, 0, false},
    {1, 5, ONE, 0, QUIET_NAN, false},
    {2, 25, HALF, 0, SIGNALLING_NAN, false},
    {4, 16, NINETY_NINE, 0, NEGATIVE_SIGNALLING_NAN, false},
};

class configuration : public channel_test {};

TEST_F(configuration, rule_table) {
    for (const configuration_case &c : configuration_cases) {
        // Each row needs a fresh library: a refused row expects mode 0 and no calls, which a
        // preceding accepted row would otherwise have left behind on the same channel.
        SetUp();
        set_ticks(1000);
        const int32_t result = zelk_configure_channel(
            0, 2, c.mode, c.mode_param, float_from_bits(c.mode_value),
            float_from_bits(c.extra_value_1), float_from_bits(c.extra_value_2));
        EXPECT_EQ(result, c.accepted ? 1 : 0) << c;
        const channel_record &stored = record(2);
        if (c.accepted) {
            EXPECT_EQ(stored.mode, c.mode) << c;
            EXPECT_EQ(stored.mode_param, c.mode_param) << c;
            // Comparing bits is stricter than comparing floats: -0.0 equals 0.0 as a float, but
            // 0x80000000 must not come back as 0x00000000.
            EXPECT_EQ(bits_of(stored.mode_value), c.mode_value) << c;
            EXPECT_EQ(bits_of(stored.extra_value_1), c.extra_value_1) << c;
            EXPECT_EQ(bits_of(stored.extra_value_2), c.extra_value_2) << c;
            // The stamp is 979, one millisecond beyond the 20 ms wait window, so the first
            // automatic step starts the channel without waiting.
            EXPECT_EQ(stored.started_at, 1000U - 21U) << c;
            // Configuring reads the clock once and leaves the ports alone; the control byte is
            // written only when the channel is started.
            EXPECT_THAT(trace(), ElementsAre("tick")) << c;
        } else {
            EXPECT_EQ(stored.mode, 0) << c;
            EXPECT_TRUE(calls().empty()) << c;
        }
    }
}

TEST_F(configuration, bad_indices_are_refused_without_any_call) {
    // The mode and values passed below are acceptable, so the index is the only ground for
    // refusal. Here a refusal answers 0, unlike the -1 of the reading functions.
    const std::pair<int32_t, int32_t> bad[] = {{-1, 0}, {1, 0}, {INT32_MAX, 0}, {0, -1},
                                               {0, 4},  {0, 5}, {0, INT32_MIN}};
    for (const auto &[board, channel] : bad) {
        EXPECT_EQ(zelk_configure_channel(board, channel, 1, 1, 1.0F, 0.0F, 0.0F), 0)
            << board << "/" << channel;
    }
    EXPECT_TRUE(calls().empty());
}

TEST_F(configuration, refusal_leaves_an_earlier_configuration_whole) {
    set_ticks(500);
    ASSERT_EQ(zelk_configure_channel(0, 1, 4, 9, 42.0F, -3.0F, 7.0F), 1);
    const channel_record before = record(1);
    // Moving the clock makes a stray new stamp visible: it would be 879 where the accepted call
    // stored 479.
    set_ticks(900);
    clear_calls();
    // Only the last argument is bad, so this catches a version that stores fields as it checks
    // them: mode 2, parameter 25 and 0.5 would already have been written.
    EXPECT_EQ(zelk_configure_channel(0, 1, 2, 25, 0.5F, 0.0F, float_from_bits(QUIET_NAN)), 0);
    EXPECT_EQ(zelk_configure_channel(0, 1, 1, 17, 5.0F, 0.0F, 0.0F), 0);
    EXPECT_EQ(std::memcmp(&record(1), &before, sizeof before), 0);
    EXPECT_TRUE(calls().empty());
}

TEST_F(configuration, start_stamp_is_21_ms_back_modulo_2_to_the_32) {
    // The subtraction is unsigned and wraps: 10 - 21 is -11, which is 0xFFFFFFF5.
    const std::pair<uint32_t, uint32_t> stamps[] = {
        {1000, 979}, {21, 0}, {10, 0xFFFFFFF5}, {0, 0xFFFFFFEB}, {0xFFFFFFFF, 0xFFFFFFEA}};
    for (const auto &[ticks, stamp] : stamps) {
        set_ticks(ticks);
        ASSERT_EQ(zelk_configure_channel(0, 0, 1, 1, 1.0F, 0.0F, 0.0F), 1);
        EXPECT_EQ(record(0).started_at, stamp) << ticks;
    }
}

TEST_F(configuration, overwrites_a_parameter_that_start_replaced) {
    configure(3, 1, 5);
    // A valid parameter given to zelk_start is stored in the record, so 12 displaces the
    // configured 5 until the channel is configured again.
    ASSERT_EQ(zelk_start(0, 3, 12), 1);
    ASSERT_EQ(record(3).mode_param, 12);
    ASSERT_EQ(zelk_configure_channel(0, 3, 1, 3, 1.0F, 0.0F, 0.0F), 1);
    EXPECT_EQ(record(3).mode_param, 3);
}

TEST_F(configuration, rule_text_names_each_refusal) {
    EXPECT_STREQ(configuration_rule_text(check_configuration(7, 1, 1.0F, 0.0F, 0.0F)),
                 "mode must be 1, 2, 3 or 4");
    // 16 is a legal parameter for the other three modes, so the refusal depends on the mode and
    // parameter taken together.
    EXPECT_STREQ(configuration_rule_text(check_configuration(2, 16, 0.5F, 0.0F, 0.0F)),
                 "mode 2 admits parameter 24 or 25; modes 1, 3 and 4 admit 1 to 16");
    EXPECT_EQ(check_configuration(1, 1, 99.5F, 0.0F, 0.0F), configuration_mode_value_above_range);
    // A NaN is neither above nor below anything, yet it is reported as below the range. The order
    // and form of the range comparisons decide this, so rewriting them can change the answer.
    EXPECT_EQ(check_configuration(1, 1, float_from_bits(QUIET_NAN), 0.0F, 0.0F),
              configuration_mode_value_below_range);
    EXPECT_EQ(check_configuration(1, 1, 1.0F, 0.0F, float_from_bits(SIGNALLING_NAN)),
              configuration_extra_value_2_nan);
}

} // namespace
