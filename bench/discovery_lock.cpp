// SPDX-License-Identifier: MIT
// One discovery of eight boards over the null provider, with the discovery lock and without
// it: BM_discovery/locked calls zelk_available_boards of the benchmarks' library, whose
// discovery takes and releases the lock once; BM_discovery/unlocked the same core in a copy
// whose lock calls reach stand-ins that only count. The difference is what the lock costs a
// program that keeps the one-thread rule: one uncontended take and release. BM_lock_alone is
// that take and release by itself, from the core linked into this program.
//
// Both copies are loaded with dlopen, each into a scope of its own, so that each one's
// zelk_available_boards is its own; their SDK calls and clock reads reach this program's
// null provider and benchmark clock, which it exports.
#include "bench_clock.h"
#include "discovery_lock_stand_in.h"
#include "null/null_bus.h"
#include "registry/board_table.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t BOARDS_ON_THE_BUS = 8;

using discovery_function = int32_t (*)();

struct library_copy {
    const char *file;
    discovery_function discover;
    void *handle;
};

[[noreturn]] void give_up(const char *what, const char *file) {
    std::fprintf(stderr, "discovery_lock: %s %s: %s\n", what, file, dlerror());
    std::exit(1);
}

library_copy load_copy(const char *file) {
    void *handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        give_up("cannot load", file);
    }
    auto *discover = reinterpret_cast<discovery_function>(dlsym(handle, "zelk_available_boards"));
    if (discover == nullptr) {
        give_up("no zelk_available_boards in", file);
    }
    return {file, discover, handle};
}

void prepare_bus() {
    null_bus::reset();
    null_bus::set_devices(BOARDS_ON_THE_BUS);
    bench_clock::set(1000, 0);
}

void discover(benchmark::State &state, discovery_function discover_boards) {
    prepare_bus();
    const uint64_t calls_before = null_bus::calls();
    int32_t found = 0;
    for (auto _ : state) {
        found = discover_boards();
        benchmark::DoNotOptimize(found);
    }
    if (found != static_cast<int32_t>(BOARDS_ON_THE_BUS)) {
        state.SkipWithError("a discovery did not find every board");
    }
    state.counters["sdk_calls"] = static_cast<double>(null_bus::calls() - calls_before) /
                                  static_cast<double>(state.iterations());
}

void lock_alone(benchmark::State &state) {
    for (auto _ : state) {
        lock_discovery();
        unlock_discovery();
        benchmark::ClobberMemory();
    }
}

double fastest(const std::vector<double> &times) {
    return *std::min_element(times.begin(), times.end());
}

} // namespace

int main(int argc, char **argv) {
    const library_copy locked = load_copy(ZELK_BENCH_LOCKED_LIBRARY);
    const library_copy unlocked = load_copy(ZELK_BENCH_UNLOCKED_LIBRARY);
    using stand_in_count = uint64_t (*)();
    auto *stand_in_calls =
        reinterpret_cast<stand_in_count>(dlsym(unlocked.handle, "zelk_bench_lock_stand_in_calls"));
    if (stand_in_calls == nullptr) {
        give_up("no lock stand-ins in", unlocked.file);
    }

    // With repetitions, the fastest of them too: the machine's other work only ever adds time.
    for (benchmark::internal::Benchmark *registered :
         {benchmark::RegisterBenchmark("BM_discovery/locked", discover, locked.discover),
          benchmark::RegisterBenchmark("BM_discovery/unlocked", discover, unlocked.discover),
          benchmark::RegisterBenchmark("BM_lock_alone", lock_alone)}) {
        registered->ComputeStatistics("fastest", fastest);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The copy's discoveries went through the stand-ins, two calls each, and the shipped
    // library's did not: otherwise the two rows measured the same thing.
    prepare_bus();
    const uint64_t before = stand_in_calls();
    (void)unlocked.discover();
    (void)locked.discover();
    const uint64_t per_discovery = stand_in_calls() - before;
    std::printf("lock stand-in calls per discovery of the unlocked copy: %llu\n",
                static_cast<unsigned long long>(per_discovery));
    return per_discovery == 2 ? 0 : 1;
}
