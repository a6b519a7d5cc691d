// SPDX-License-Identifier: MIT
// Replays fuzzer inputs without libFuzzer, with any compiler: every file named, and every file
// in every folder named, runs as one differential scenario. Prints each divergence's report, and
// why a text names no run (a seed that does not parse guards nothing), and exits with 1 when
// there was either (or when no input was found).
#include "differential_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_named(int argc, char **argv) {
    std::vector<fs::path> inputs;
    for (int index = 1; index < argc; ++index) {
        const fs::path named = argv[index];
        if (fs::is_directory(named)) {
            for (const fs::directory_entry &entry : fs::directory_iterator(named)) {
                if (entry.is_regular_file()) {
                    inputs.push_back(entry.path());
                }
            }
        } else {
            inputs.push_back(named);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

bool replay(const fs::path &input) {
    std::ifstream file(input, std::ios::binary);
    if (!file) {
        fprintf(stderr, "cannot read %s\n", input.string().c_str());
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const fuzzing::run_outcome outcome = fuzzing::run_text(text);
    switch (outcome.verdict) {
    case fuzzing::verdict::agreed:
        return true;
    case fuzzing::verdict::diverged:
        fprintf(stderr, "%s:\n%s\n", input.string().c_str(), outcome.report.c_str());
        return false;
    case fuzzing::verdict::refused:
        fprintf(stderr, "%s: names no run: %s\n", input.string().c_str(), outcome.report.c_str());
        return false;
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<fs::path> inputs = inputs_named(argc, argv);
    int failed = 0;
    for (const fs::path &input : inputs) {
        failed += replay(input) ? 0 : 1;
    }
    printf("replayed %zu inputs: %d diverged or named no run\n", inputs.size(), failed);
    return inputs.empty() || failed != 0 ? 1 : 0;
}
