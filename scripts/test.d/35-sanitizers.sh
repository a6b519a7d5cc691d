# SPDX-License-Identifier: MIT
# Every CTest suite (unit, model, scenario tests and the corpus replay) built with
# AddressSanitizer and UndefinedBehaviorSanitizer; the first report of either fails its test.
source scripts/lib.sh
need_packages "${BASE_PACKAGES[@]}"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_SANITIZE=ON
cmake --build build-sanitize -j "$(jobs_count)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The install-and-consume test builds an unsanitized program against the installed library,
# which cannot link a sanitized one; it runs in the native stage.
ctest --test-dir build-sanitize --output-on-failure -j "$(jobs_count)" -E '^install_and_consume$'
