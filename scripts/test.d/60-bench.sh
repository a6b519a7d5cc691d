# SPDX-License-Identifier: MIT
# Benchmarks: tests compare.py's own logic, builds the benchmarks in Release, as the library
# ships, and runs each briefly, with callgrind over every operation, so that they cannot rot.
# No time is asserted; the stage fails when the library executes more than 1.3 times the
# instructions of the checked hand-written version of an operation, or more than 1.5 times the
# bare loop's on a ready automatic step, when it allocates from the heap on a measured path, or
# when the library and the hand-written versions stop making the same SDK calls.
source scripts/lib.sh
need_packages "${BASE_PACKAGES[@]}" libbenchmark-dev valgrind python3 binutils
python3 bench/compare_test.py
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(jobs_count)" --target zelk_bench zelk_bench_instructions zelk_bench_simulator
python3 bench/compare.py --build build-bench --quick
