/* SPDX-License-Identifier: MIT */
// The operations the benchmarks measure, each on one path through the library (a ready or a
// waiting channel, eight boards on the bus, ...). The Google Benchmark program and the
// instruction-count driver both run this one list, so their figures describe the same calls.
#ifndef ZELK_BENCH_OPERATIONS_H
#define ZELK_BENCH_OPERATIONS_H

#include <vector>

struct measured_operation {
    const char *name;
    // Brings the null provider, the clock, the library and the by-hand application to the path;
    // every later call of `library` or `by_hand` stays on it.
    void (*prepare)();
    // One call of the library. The instruction-count script finds it by its name,
    // measured::library_<name>.
    void (*library)();
    // The same SDK calls in straight code (measured::by_hand_<name>); null for a path that
    // only the library has, such as a refusal, measured for its heap use and instructions.
    void (*by_hand)();
};

const std::vector<measured_operation> &measured_operations();

// The operation of that name, or null.
const measured_operation *find_measured_operation(const char *name);

#endif
