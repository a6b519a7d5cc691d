// SPDX-License-Identifier: MIT
// Runs one measured operation a given number of times, for callgrind to count its instructions:
//
//   zelk_bench_instructions OPERATION library|by_hand CALLS
//   zelk_bench_instructions --list      one line per operation: its name, and "compared" when
//                                       it has a by-hand counterpart
//
// bench/compare.py runs it under `valgrind --tool=callgrind --toggle-collect=...`, so only the
// calls themselves are counted, not the preparation.
#include "operations.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int usage() {
    std::fputs("usage: zelk_bench_instructions OPERATION library|by_hand CALLS\n"
               "       zelk_bench_instructions --list\n",
               stderr);
    return 2;
}

void list_operations() {
    for (const measured_operation &operation : measured_operations()) {
        std::printf("%s%s\n", operation.name, operation.by_hand != nullptr ? " compared" : "");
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
    void (*call)() = nullptr;
    if (std::strcmp(argv[2], "library") == 0) {
        call = operation->library;
    } else if (std::strcmp(argv[2], "by_hand") == 0) {
        call = operation->by_hand;
    }
    char *end = nullptr;
    const unsigned long calls = std::strtoul(argv[3], &end, 10);
    if (call == nullptr || *end != '\0' || calls == 0) {
        return usage();
    }
    operation->prepare();
    for (unsigned long done = 0; done < calls; ++done) {
        call();
    }
    return 0;
}
