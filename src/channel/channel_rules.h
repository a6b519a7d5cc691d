/* SPDX-License-Identifier: MIT */
// The pure rules of a channel's configuration, written once: the core applies them, and tools
// include this header to explain a refusal. No state, no side effects.
#ifndef ZELK_CHANNEL_CHANNEL_RULES_H
#define ZELK_CHANNEL_CHANNEL_RULES_H

#include <cstdint>
#include <limits>

constexpr int32_t LOWEST_MODE = 1;
constexpr int32_t HIGHEST_MODE = 4;

// Mode 2 takes its parameter from {24, 25} and its value from the normalised floats up to 1;
// modes 1, 3 and 4 take parameters 1 to 16 and values 1 to 99. Bounds are inclusive.
constexpr int32_t MODE_2 = 2;
constexpr int32_t MODE_2_PARAM_LOW = 24;
constexpr int32_t MODE_2_PARAM_HIGH = 25;
constexpr int32_t MODE_PARAM_LOW = 1;
constexpr int32_t MODE_PARAM_HIGH = 16;
constexpr float MODE_2_VALUE_LOW = std::numeric_limits<float>::min(); // 2^-126
constexpr float MODE_2_VALUE_HIGH = 1.0F;
constexpr float MODE_VALUE_LOW = 1.0F;
constexpr float MODE_VALUE_HIGH = 99.0F;

// 1 when `mode` admits `mode_param`, else 0; 0 for any mode outside 1 to 4.
constexpr int32_t mode_param_valid(int32_t mode, int32_t mode_param) {
    if (mode < LOWEST_MODE || mode > HIGHEST_MODE) {
        return 0;
    }
    if (mode == MODE_2) {
        return (mode_param == MODE_2_PARAM_LOW || mode_param == MODE_2_PARAM_HIGH) ? 1 : 0;
    }
    return (mode_param >= MODE_PARAM_LOW && mode_param <= MODE_PARAM_HIGH) ? 1 : 0;
}

// The parameter argument of a start that keeps the channel's stored parameter.
constexpr int32_t KEEP_STORED_PARAM = -1;

constexpr float mode_value_low(int32_t mode) {
    return mode == MODE_2 ? MODE_2_VALUE_LOW : MODE_VALUE_LOW;
}

constexpr float mode_value_high(int32_t mode) {
    return mode == MODE_2 ? MODE_2_VALUE_HIGH : MODE_VALUE_HIGH;
}

// Ordered comparisons are all false for a NaN, and every other float, infinities included,
// lies within [-inf, +inf].
constexpr bool is_nan(float value) {
    return !(value >= -std::numeric_limits<float>::infinity() &&
             value <= std::numeric_limits<float>::infinity());
}

// The first rule a configuration breaks, in the order the library tests them.
enum configuration_verdict : int32_t {
    configuration_accepted = 0,
    configuration_mode_out_of_range,
    configuration_mode_param_not_admitted,
    configuration_mode_value_below_range, // also a NaN, which no ordered test passes
    configuration_mode_value_above_range,
    configuration_extra_value_1_nan,
    configuration_extra_value_2_nan,
};

constexpr configuration_verdict check_configuration(int32_t mode, int32_t mode_param,
                                                    float mode_value, float extra_value_1,
                                                    float extra_value_2) {
    if (mode < 0 || mode > HIGHEST_MODE) {
        return configuration_mode_out_of_range;
    }
    // Mode 0 passes the range test above and fails here: no mode admits a parameter for it.
    if (mode_param_valid(mode, mode_param) == 0) {
        return configuration_mode_param_not_admitted;
    }
    if (!(mode_value >= mode_value_low(mode))) {
        return configuration_mode_value_below_range;
    }
    if (mode_value > mode_value_high(mode)) {
        return configuration_mode_value_above_range;
    }
    if (is_nan(extra_value_1)) {
        return configuration_extra_value_1_nan;
    }
    if (is_nan(extra_value_2)) {
        return configuration_extra_value_2_nan;
    }
    return configuration_accepted;
}

// A sentence that tells a caller which rule a refused configuration broke.
constexpr const char *configuration_rule_text(configuration_verdict verdict) {
    switch (verdict) {
    case configuration_accepted:
        return "the configuration is valid";
    case configuration_mode_out_of_range:
        return "mode must be 1, 2, 3 or 4";
    case configuration_mode_param_not_admitted:
        return "mode 2 admits parameter 24 or 25; modes 1, 3 and 4 admit 1 to 16";
    case configuration_mode_value_below_range:
    case configuration_mode_value_above_range:
        return "mode 2 admits a value from 1.1754944e-38 to 1.0; modes 1, 3 and 4 from 1.0 to "
               "99.0 (bounds inclusive, NaN refused)";
    case configuration_extra_value_1_nan:
        return "extra value 1 must not be NaN";
    case configuration_extra_value_2_nan:
        return "extra value 2 must not be NaN";
    }
    return "unknown rule";
}

#endif
