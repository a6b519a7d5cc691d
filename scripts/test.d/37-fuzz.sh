# SPDX-License-Identifier: MIT
# The differential fuzzer built with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer: it replays the corpus, then fuzzes for a bounded time
# (ZELK_FUZZ_SECONDS, 30 by default). A divergence or a sanitizer report fails the stage and
# leaves the input in build-fuzz/fuzz/. Then the mutation checks (fuzz/mutation_checks.sh).
source scripts/lib.sh
need_packages "${BASE_PACKAGES[@]}" clang-14 libclang-rt-14-dev
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZELK_FUZZ=ON -DZELK_FUZZ_SECONDS="${ZELK_FUZZ_SECONDS:-30}"
cmake --build build-fuzz -j "$(jobs_count)" --target zelk_fuzzer zelk_fuzz_replay
ctest --test-dir build-fuzz --output-on-failure -R '^fuzz_'
# The corpus must still catch the library's count bound and port bound going wrong: each is
# broken in a copy of the checkout, and the replay must diverge on the seed that guards it.
bash fuzz/mutation_checks.sh
