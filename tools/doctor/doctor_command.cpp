// SPDX-License-Identifier: MIT
// zelk doctor: explains what the library sees on the bus.
#include "commands/command.h"
#include "doctor/doctor.h"

namespace zelk_tool {

command add_doctor_command(CLI::App &tool) {
    command doctor;
    doctor.app = tool.add_subcommand(
        "doctor", "Show what zelk sees on the PCI bus, why a board is not found, and the fix");
    doctor.run = [] { return run_doctor(); };
    return doctor;
}

} // namespace zelk_tool
