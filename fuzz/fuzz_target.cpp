// SPDX-License-Identifier: MIT
// The libFuzzer entry: each input is the text of a run (scenario_text.h). A divergence prints its
// report and aborts, so libFuzzer keeps the input as a crash artifact. A text that names no run
// answers -1, which libFuzzer from LLVM 15 on takes as "leave it out of the corpus" (earlier
// ones ignore it).
#include "differential_run.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzzing::run_outcome outcome =
        fuzzing::run_text(std::string(reinterpret_cast<const char *>(data), size));
    if (outcome.verdict == fuzzing::verdict::diverged) {
        fputs(outcome.report.c_str(), stderr);
        fflush(stderr);
        abort();
    }
    return outcome.verdict == fuzzing::verdict::refused ? -1 : 0;
}
