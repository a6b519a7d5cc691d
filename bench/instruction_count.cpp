// SPDX-License-Identifier: MIT
// Runs one side of one measured operation a given number of times, for callgrind to count its
// instructions, and prints the SDK calls and clock reads it made per call:
//
//   zelk_bench_instructions OPERATION library|checked|bare CALLS
//                                       prints "sdk_calls N clock_reads M", then what the
//                                       calls left (operations.h's outcome)
//   zelk_bench_instructions --list      one line per operation: its name, and "bare" when it
//                                       has a bare loop
//
// bench/compare.py runs it under `valgrind --tool=callgrind --toggle-collect=...`, so only the
// calls themselves are counted, not the preparation.
#include "bench_clock.h"
#include "null/null_bus.h"
#include "operations.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int usage() {
    std::fputs("usage: zelk_bench_instructions OPERATION library|checked|bare CALLS\n"
               "       zelk_bench_instructions --list\n",
               stderr);
    return 2;
}

void list_operations() {
    for (const measured_operation &operation : measured_operations()) {
        std::printf("%s%s\n", operation.name, operation.bare != nullptr ? " bare" : "");
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        list_operations();
        return 0;
    }
    if (argc != 4) {
        return usage();
    }
    const measured_operation *operation = find_measured_operation(argv[1]);
    if (operation == nullptr) {
        std::fprintf(stderr, "unknown operation: %s\n", argv[1]);
        return 2;
    }
    void (*call)() = side_of(*operation, argv[2]);
    char *end = nullptr;
    const unsigned long calls = std::strtoul(argv[3], &end, 10);
    if (call == nullptr || *end != '\0' || calls == 0) {
        return usage();
    }
    operation->prepare();
    const uint64_t sdk_calls_before = null_bus::calls();
    const uint64_t clock_reads_before = bench_clock::reads();
    for (unsigned long done = 0; done < calls; ++done) {
        call();
    }
    const auto per_call = [calls](uint64_t made) {
        return static_cast<double>(made) / static_cast<double>(calls);
    };
    std::printf("sdk_calls %g clock_reads %g\n", per_call(null_bus::calls() - sdk_calls_before),
                per_call(bench_clock::reads() - clock_reads_before));
    std::printf("%s\n", outcome().c_str());
    return 0;
}
