# SPDX-License-Identifier: MIT
# Benchmarks: tests compare.py's own logic, builds the benchmarks and runs each briefly, with
# callgrind over every operation, so that they cannot rot. No time is asserted; the stage fails
# when the library allocates from the heap on a measured path, or when the library and the
# by-hand code stop making the same SDK calls.
source scripts/lib.sh
need_packages "${BASE_PACKAGES[@]}" libbenchmark-dev valgrind python3 binutils
python3 bench/compare_test.py
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(jobs_count)" --target zelk_bench zelk_bench_instructions zelk_bench_simulator
python3 bench/compare.py --build build --quick
