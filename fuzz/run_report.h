/* SPDX-License-Identifier: MIT */
// The differential run's comparisons, each as the lines of a readable report: what one step
// answered on each side, the two buses' records of calls, the two board tables.
#ifndef ZELK_FUZZ_RUN_REPORT_H
#define ZELK_FUZZ_RUN_REPORT_H

#include "reference_model.h"
#include "scenario.h"

#include "testbed/call_record.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

struct step_result {
    int32_t result = 0;
    int32_t slots[model::CHANNELS] = {};
};

// The lines that tell two results of one step apart; empty when they agree.
std::string result_differences(const step_result &library, const step_result &model);

// Where two records of calls first differ; npos when they agree.
size_t first_difference(const std::vector<zelk_sim::call_record> &library,
                        const std::vector<zelk_sim::call_record> &model);

// Both records side by side, the first difference marked.
std::string calls_side_by_side(const std::vector<zelk_sim::call_record> &library,
                               const std::vector<zelk_sim::call_record> &model, size_t first);

// The lines that tell the library's board table from the model's; empty when they agree.
std::string table_differences(const model::library &reference);

// The run so far: the bus as written, then each step taken with the library's result.
std::string run_account(const scenario &run, const std::vector<const step *> &taken,
                        const std::vector<step_result> &results);

// The step as written, or as the run adds it (the load and the unload).
std::string step_text(const step &call);

} // namespace fuzzing

#endif
