/* SPDX-License-Identifier: MIT */
// zelk doctor: what the library's discovery asked of the bridge SDK provider, what the provider
// sees, and why a board is not found. The platform picks one definition of run_doctor:
// doctor_recorded.cpp where the tool records the library's SDK calls (Linux), and
// doctor_elsewhere.cpp where it cannot (Windows).
#ifndef ZELK_TOOLS_DOCTOR_H
#define ZELK_TOOLS_DOCTOR_H

namespace zelk_tool {

// Prints the diagnosis; answers EXIT_OK when the library finds a board, else EXIT_FAILED.
int run_doctor();

} // namespace zelk_tool

#endif
