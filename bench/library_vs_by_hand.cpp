// SPDX-License-Identifier: MIT
// BM_library_<operation> calls zelk over the null provider; BM_by_hand_<operation> makes the same
// SDK calls in straight code. Both report the SDK calls and clock reads they made per iteration, so
// a reader (and bench/compare.py) can see that the two did the same work.
#include "bench_clock.h"
#include "null/null_bus.h"
#include "operations.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void run_operation(benchmark::State &state, const measured_operation *operation, void (*call)()) {
    operation->prepare();
    const uint64_t sdk_calls_before = null_bus::calls();
    const uint64_t clock_reads_before = bench_clock::reads();
    for (auto _ : state) {
        call();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["sdk_calls"] =
        static_cast<double>(null_bus::calls() - sdk_calls_before) / iterations;
    state.counters["clock_reads"] =
        static_cast<double>(bench_clock::reads() - clock_reads_before) / iterations;
}

void register_comparisons() {
    for (const measured_operation &operation : measured_operations()) {
        if (operation.by_hand == nullptr) {
            continue;
        }
        const std::string name = operation.name;
        benchmark::RegisterBenchmark(("BM_library_" + name).c_str(), run_operation, &operation,
                                     operation.library);
        benchmark::RegisterBenchmark(("BM_by_hand_" + name).c_str(), run_operation, &operation,
                                     operation.by_hand);
    }
}

} // namespace

int main(int argc, char **argv) {
    register_comparisons();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
