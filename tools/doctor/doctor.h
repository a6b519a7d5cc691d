/* SPDX-License-Identifier: MIT */
// zelk doctor: what the library's discovery asked of the bridge SDK provider, what the provider
// sees, and why a board is not found, the same on every platform (doctor_run.cpp).
#ifndef ZELK_TOOLS_DOCTOR_H
#define ZELK_TOOLS_DOCTOR_H

#include "doctor/doctor_platform.h"
#include "doctor/recording_provider.h"
#include "platform/sdk_provider.h"

#include <cstdint>
#include <string>

namespace zelk_tool {

struct doctor_outcome {
    std::string report;
    int32_t found = 0; // the boards the library's discovery found
};

// One discovery of the doctor's copy of the library over `operations`, the provider's own (a
// test's in place of the loaded provider's), and the report of it: `provider` is what the
// report says answers, `look` what the platform shows besides. The boards it opens stay open
// until the next diagnosis or the end of the process.
doctor_outcome diagnose(const provider_operations &operations, const sdk_provider &provider,
                        platform_look (*look)());

// Prints the diagnosis over the provider the process loaded; answers EXIT_OK when the library
// finds a board, else EXIT_FAILED.
int run_doctor();

} // namespace zelk_tool

#endif
