/* SPDX-License-Identifier: MIT */
// zelk doctor: what the library's discovery asked of the bridge SDK provider, what the provider
// sees, and why a board is not found, the same on every platform (doctor_run.cpp).
#ifndef ZELK_TOOLS_DOCTOR_H
#define ZELK_TOOLS_DOCTOR_H

namespace zelk_tool {

// Prints the diagnosis; answers EXIT_OK when the library finds a board, else EXIT_FAILED.
int run_doctor();

} // namespace zelk_tool

#endif
