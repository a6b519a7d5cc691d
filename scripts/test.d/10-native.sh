# SPDX-License-Identifier: MIT
# The native build: the library, its tools and every test, with CTest.
source scripts/lib.sh
need_packages "${BASE_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(jobs_count)"
ctest --test-dir build --output-on-failure -j "$(jobs_count)"
