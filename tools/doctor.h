/* SPDX-License-Identifier: MIT */
// zelk doctor: what the library's bridge SDK provider sees and why a board is not found. The
// build picks one definition of run_doctor: doctor_sysfs.cpp, which asks the sysfs backend,
// when the library is built against it, and doctor_elsewhere.cpp for every other provider.
#ifndef ZELK_TOOLS_DOCTOR_H
#define ZELK_TOOLS_DOCTOR_H

namespace zelk_tool {

// Prints the diagnosis; answers EXIT_OK when the library finds a board, else EXIT_FAILED.
int run_doctor();

} // namespace zelk_tool

#endif
