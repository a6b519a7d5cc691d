// SPDX-License-Identifier: MIT
// Replays fuzzer inputs without libFuzzer, with any compiler: every file named, and every file
// in every folder named, runs as one differential scenario. Prints each divergence's report and
// exits with 1 when there was one (or when no input was found).
#include "differential_run.h"
#include "input_decoding.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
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
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    auto run = std::make_unique<fuzzing::scenario>();
    fuzzing::decode(bytes.data(), bytes.size(), run.get());
    const fuzzing::run_outcome outcome = fuzzing::run_differential(*run);
    if (outcome.diverged) {
        fprintf(stderr, "%s:\n%s\n", input.string().c_str(), outcome.report.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<fs::path> inputs = inputs_named(argc, argv);
    int failed = 0;
    for (const fs::path &input : inputs) {
        failed += replay(input) ? 0 : 1;
    }
    printf("replayed %zu inputs: %d diverged\n", inputs.size(), failed);
    return inputs.empty() || failed != 0 ? 1 : 0;
}
