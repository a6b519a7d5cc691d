# The end-to-end test (libzelk.so loaded with dlopen over the simulated bus, as an application
# loads it) under valgrind's memcheck: an invalid access, a jump on an undefined value or a
# definite leak fails the stage. Then libzelk.so and the simulator loaded and unloaded 50 times.
source scripts/lib.sh
need_packages "${BASE_PACKAGES[@]}" valgrind
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(jobs_count)" --target shared_library_test
valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
    --track-origins=yes --quiet build/tests/integration/shared_library_test

echo "--- 50 dlopen/dlclose cycles of libzelk.so and the simulator it needs"
cmake --build build -j "$(jobs_count)" --target load_cycles
valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
    --quiet build/tests/integration/load_cycles
