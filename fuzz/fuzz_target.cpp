// SPDX-License-Identifier: MIT
// The libFuzzer entry: each input is a scenario; a divergence prints its report and aborts, so
// libFuzzer keeps the input as a crash artifact.
#include "differential_run.h"
#include "input_decoding.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto run = std::make_unique<fuzzing::scenario>();
    fuzzing::decode(data, size, run.get());
    const fuzzing::run_outcome outcome = fuzzing::run_differential(*run);
    if (outcome.diverged) {
        fputs(outcome.report.c_str(), stderr);
        fflush(stderr);
        abort();
    }
    return 0;
}
