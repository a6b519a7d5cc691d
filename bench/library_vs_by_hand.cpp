// SPDX-License-Identifier: MIT
// BM_library_<operation> calls zelk over the null provider; BM_checked_<operation> runs the
// hand-written version with the checks the contract requires, and BM_bare_<operation>, where the
// operation has one, the bare loop of the same SDK calls. Each reports the SDK calls and clock
// reads it made per iteration, so a reader can see that the sides did the same work.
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
        const std::string name = operation.name;
        for (const char *side : {"library", "checked", "bare"}) {
            void (*call)() = side_of(operation, side);
            if (call != nullptr) {
                benchmark::RegisterBenchmark(("BM_" + std::string(side) + "_" + name).c_str(),
                                             run_operation, &operation, call);
            }
        }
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
