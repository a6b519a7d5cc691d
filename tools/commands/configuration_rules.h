/* SPDX-License-Identifier: MIT */
// Why the library refused a channel's configuration, in a sentence that names the value given
// and the rule of that mode. The library decides; this only explains its refusal, from the
// library's own rules (src/channel/channel_rules.h).
#ifndef ZELK_TOOLS_CONFIGURATION_RULES_H
#define ZELK_TOOLS_CONFIGURATION_RULES_H

#include <cstdint>
#include <string>

namespace zelk_tool {

// The five settings of zelk_configure_channel after the board and the channel.
struct channel_settings {
    // Mode 1 with parameter 10: on the simulated boards a 10 ms gate, well inside the automatic
    // cycle's 20 ms wait.
    int32_t mode = 1;
    int32_t mode_param = 10;
    float mode_value = 1.0F;
    float extra_value_1 = 0.0F;
    float extra_value_2 = 0.0F;
};

// The first rule the settings break, in the library's order of tests; "" when they keep all.
std::string configuration_problem(const channel_settings &settings);

} // namespace zelk_tool

#endif
