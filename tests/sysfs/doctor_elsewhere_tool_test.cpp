// SPDX-License-Identifier: MIT
// `zelk doctor` run as a program over the simulator and over a vendor SDK: with no view of a
// PCI bus, it tells from the recording of its discovery's SDK calls alone what discovery did with
// each device, through the provider the tool's libzelk.so.1 loaded.
#include "tool_process.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TEST(doctor_tool, over_the_simulator_tells_what_discovery_did_from_its_calls_alone) {
    // Two boards and, at the highest index, a bridge of another subsystem.
    const tool_result result = run_tool({"doctor"}, {{"ZELK_SIM_BOARDS", "2"}});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("SDK provider: simulated ("));
    EXPECT_THAT(result.out, HasSubstr("The simulator answers the library"));
    EXPECT_THAT(result.out,
                HasSubstr("To diagnose real boards, run zelk doctor over the Linux PCI-file "
                          "provider: the installed zelk without zelk-sim"));
    EXPECT_THAT(result.out, Not(HasSubstr("PCI devices folder")));
    EXPECT_THAT(result.out,
                HasSubstr("discovery: counted 3 PCI 9050 bridges (0x10b5:0x9050); searched "
                          "indices 2 down to 0\n"
                          "  bus 1, slot 2  0x10b5:0x9050 PCI 9050 bridge\n"
                          "    not a counter board: subsystem ID 0x1234, not the counter board's "
                          "0x2496\n"
                          "    discovery: bridge index 2; config 0x2c = 0x123410b5; not opened\n"
                          "  bus 1, slot 1  0x10b5:0x9050 PCI 9050 bridge\n"
                          "    board 0: opens\n"
                          "    discovery: bridge index 1; config 0x2c = 0x249610b5, config 0x18 "
                          "= 0x0000e001; opened\n"
                          "  bus 1, slot 0  0x10b5:0x9050 PCI 9050 bridge\n"
                          "    board 1: opens\n"));
    EXPECT_THAT(result.out,
                HasSubstr("The library finds 2 boards.\nzelk_available_boards() answers 2\n"));

    const tool_result empty = run_tool({"doctor"}, {{"ZELK_SIM_BOARDS", "0"}});
    EXPECT_EQ(empty.exit_code, 1);
    EXPECT_THAT(empty.out, HasSubstr("zelk_available_boards() answers 0\n"));
}

TEST(doctor_tool, a_vendor_sdk_that_lacks_an_operation_is_refused_when_the_library_loads) {
    // libzelk.so.1 binds its six SDK calls when it is loaded, so a provider without one of them
    // stops every program at its start, with the loader naming the missing function, rather
    // than at the first channel start. The doctor's own naming of a missing operation is shown
    // over its recording provider, in the program.
    const std::string vendor_sdk = ZELK_VENDOR_SDK_FILE;
    const std::string folder = vendor_sdk.substr(0, vendor_sdk.rfind('/'));
    for (const char *command : {"doctor", "boards"}) {
        const tool_result result = run_tool({command}, {{"LD_LIBRARY_PATH", folder}});
        EXPECT_EQ(result.exit_code, 127) << command;
        EXPECT_THAT(result.err, HasSubstr("undefined symbol: PlxIoPortWrite")) << command;
        EXPECT_EQ(result.out, "") << command;
    }
}

} // namespace
