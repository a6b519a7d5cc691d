/* SPDX-License-Identifier: MIT */
// The operations the benchmarks measure, each on one path through the library (a ready or a
// waiting channel, eight boards on the bus, a refusal, ...). The Google Benchmark program and
// the instruction-count driver both run this one list, so their figures describe the same
// calls.
#ifndef ZELK_BENCH_OPERATIONS_H
#define ZELK_BENCH_OPERATIONS_H

#include <string>
#include <vector>

struct measured_operation {
    const char *name;
    // Brings the null provider, the clock, the library and both hand-written versions to the
    // path; every later call of `library`, `checked` or `bare` stays on it.
    void (*prepare)();
    // One call of the library. The instruction-count script finds each side by its name,
    // measured::<side>_<name>.
    void (*library)();
    // The same operation written by hand with the checks the contract requires
    // (checked_by_hand.h): the reference the library is held to.
    void (*checked)();
    // The same SDK calls in straight code with no checks (bare_by_hand.h); null for a path the
    // bare loop does not have, such as a refusal.
    void (*bare)();
};

const std::vector<measured_operation> &measured_operations();

// The operation of that name, or null.
const measured_operation *find_measured_operation(const char *name);

// What the calls since the last `prepare` left behind: the last result and every slot the
// operations write, as one line of text. The library and the checked version leave the same.
std::string outcome();

// The side of that name ("library", "checked" or "bare") of the operation, or null.
void (*side_of(const measured_operation &operation, const char *side))();

#endif
