// SPDX-License-Identifier: MIT
// `zelk doctor` run as a program in a build with the simulator: it says what it cannot see.
#include "tool_process.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

TEST(doctor_tool, built_with_the_simulator_says_it_sees_only_the_simulated_bus) {
    const tool_result result = run_tool({"doctor"}, {{"ZELK_SIM_BOARDS", "3"}});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("built with the simulator (ZELK_SDK=sim)"));
    EXPECT_THAT(result.out, HasSubstr("build with -DZELK_SDK=sysfs to diagnose real boards"));
    EXPECT_THAT(result.out, HasSubstr("zelk_available_boards() answers 3\n"));

    const tool_result empty = run_tool({"doctor"}, {{"ZELK_SIM_BOARDS", "0"}});
    EXPECT_EQ(empty.exit_code, 1);
}

} // namespace
