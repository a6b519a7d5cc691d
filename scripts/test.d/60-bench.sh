# SPDX-License-Identifier: MIT
# Benchmarks: tests compare.py's own logic, builds the benchmarks in Release, as the library
# ships, and runs each briefly, with callgrind over every operation, so that they cannot rot.
# No time is asserted; the stage fails when the library executes more than 1.3 times the
# instructions of the checked hand-written version of an operation, or more than 1.5 times the
# bare loop's on a ready automatic step, when it allocates from the heap on a measured path, or
# when the library and the hand-written versions stop making the same SDK calls. Prints one
# discovery's time with the discovery lock and without it.
source scripts/lib.sh
need_packages "${BASE_PACKAGES[@]}" libbenchmark-dev valgrind python3 binutils
python3 bench/compare_test.py
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(jobs_count)" --target zelk_bench zelk_bench_instructions zelk_bench_simulator \
    zelk_bench_discovery_lock
python3 bench/compare.py --build build-bench --quick
# One discovery with and without the discovery lock (figures only); it fails when the unlocked
# copy's discoveries did not go through the lock's stand-ins.
build-bench/bench/zelk_bench_discovery_lock --benchmark_min_time=0.01
