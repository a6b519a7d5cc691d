/* SPDX-License-Identifier: MIT */
// Runs one scenario through the library (zelk_core over a model bus) and through the
// reference model (over a second bus built from the same description), step by step, and
// stops at the first difference in a result, an output slot, the SDK calls and tick reads, or
// the board table, and at the first access the library must never make.
#ifndef ZELK_FUZZ_DIFFERENTIAL_RUN_H
#define ZELK_FUZZ_DIFFERENTIAL_RUN_H

#include "scenario.h"

#include <string>

namespace fuzzing {

struct run_outcome {
    bool diverged = false;
    std::string report; // readable account of the first divergence; empty when none
};

run_outcome run_differential(const scenario &run);

} // namespace fuzzing

#endif
