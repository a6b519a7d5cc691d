// SPDX-License-Identifier: MIT
#include "commands/configuration_rules.h"

#include "channel/channel_rules.h"

#include <cstdio>

namespace zelk_tool {

namespace {

std::string float_text(float value) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string mode_param_problem(int32_t mode, int32_t mode_param) {
    const std::string refused =
        "mode " + std::to_string(mode) + " does not take parameter " + std::to_string(mode_param);
    if (mode_param_valid(mode, mode_param) != 0) {
        return "";
    }
    return refused +
           (mode == MODE_2 ? ": mode 2 takes 24 or 25" : ": modes 1, 3 and 4 take 1 to 16");
}

std::string mode_value_problem(int32_t mode, float mode_value) {
    const bool mode_2 = mode == MODE_2;
    const float low = mode_value_low(mode);
    const float high = mode_value_high(mode);
    if (mode_value >= low && mode_value <= high) { // a NaN fails both
        return "";
    }
    return "mode " + std::to_string(mode) + " does not take value " + float_text(mode_value) +
           (mode_2 ? ": mode 2 takes values from " : ": modes 1, 3 and 4 take values from ") +
           float_text(low) + " to " + float_text(high);
}

std::string extra_value_problem(int number, float value) {
    if (!is_nan(value)) {
        return "";
    }
    return "extra value " + std::to_string(number) +
           " is NaN: an extra value may be anything but NaN";
}

} // namespace

std::string configuration_problem(const channel_settings &settings) {
    if (settings.mode < LOWEST_MODE || settings.mode > HIGHEST_MODE) {
        return "mode " + std::to_string(settings.mode) + " is out of range: the modes are 1 to 4";
    }
    for (const std::string &problem : {mode_param_problem(settings.mode, settings.mode_param),
                                       mode_value_problem(settings.mode, settings.mode_value),
                                       extra_value_problem(1, settings.extra_value_1),
                                       extra_value_problem(2, settings.extra_value_2)}) {
        if (!problem.empty()) {
            return problem;
        }
    }
    return "";
}

} // namespace zelk_tool
