# SPDX-License-Identifier: MIT
# Callers on several threads, built with ThreadSanitizer: concurrent discoveries over the
# simulator and over the sysfs backend, each into arrays of its own and through the library's
# one table (8 threads x 1000, then one more: every board found, no handle or descriptor left
# behind), and a thread per channel through the library. Any report fails the stage.
source scripts/lib.sh
need_packages "${BASE_PACKAGES[@]}"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_SANITIZE_THREAD=ON >/dev/null
cmake --build build-tsan -j "$(jobs_count)" --target threads_tests sysfs_library_tests
export TSAN_OPTIONS=halt_on_error=1:abort_on_error=1
build-tsan/tests/threads/threads_tests
build-tsan/tests/sysfs/sysfs_library_tests --gtest_filter='discoveries_from_many_threads.*'
