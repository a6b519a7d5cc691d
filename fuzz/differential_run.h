/* SPDX-License-Identifier: MIT */
// Runs one scenario through the library (zelk_core) on one simulated bus and through the
// reference model on a second bus built from the same text, step by step, and stops at the first
// difference in a result, an output slot, the two buses' records of SDK calls and tick reads, or
// the board table; at the first access a bus refuses as one no program may make; and, after the
// unload, at a handle left open that no failed close explains.
#ifndef ZELK_FUZZ_DIFFERENTIAL_RUN_H
#define ZELK_FUZZ_DIFFERENTIAL_RUN_H

#include "scenario.h"

#include <string>

namespace fuzzing {

enum class verdict {
    agreed,
    diverged,
    refused, // the text names no run: it does not parse, or its bus cannot be built or changed
};

struct run_outcome {
    fuzzing::verdict verdict = verdict::agreed;
    std::string report; // diverged: a readable account of the first divergence; refused: why
};

run_outcome run_differential(const scenario &run);

// Reads the text (scenario_text.h) and runs it.
run_outcome run_text(const std::string &text);

} // namespace fuzzing

#endif
