// SPDX-License-Identifier: MIT
// zelk doctor where the tool does not stand in front of the bridge SDK provider (Windows, where
// zelk.dll imports the operations from PlxApi.dll directly): it can see neither the library's
// SDK calls nor a PCI device itself, so it says so, and what the library finds.
#include "commands/command.h"
#include "doctor/doctor.h"
#include "zelk.h"

#include <string>

namespace zelk_tool {

int run_doctor() {
    const std::string provider = ZELK_SDK_NAME;
    if (provider == "sim") {
        std::printf("This zelk is built with the simulator (ZELK_SDK=sim): it sees the simulated "
                    "bus that ZELK_SIM_BOARDS and ZELK_SIM_CONFIG describe, not this machine's "
                    "PCI devices.\n");
    } else {
        std::printf("This zelk is built against the bridge SDK library %s: zelk doctor cannot "
                    "look inside it.\n",
                    provider.c_str());
    }
    std::printf("On Linux, build with -DZELK_SDK=sysfs to diagnose real boards "
                "(docs/real-boards-linux.md).\n");
    const int32_t found = zelk_available_boards();
    std::printf("zelk_available_boards() answers %d\n", found);
    return found > 0 ? EXIT_OK : EXIT_FAILED;
}

} // namespace zelk_tool
