# SPDX-License-Identifier: MIT
# zelk serve: its own tests (CTest label serve: its parts, its server, the tool as a process met
# by hostile clients; over the simulator, over PCI trees of the Linux PCI-file provider, and built
# with ThreadSanitizer), the examples' Prometheus configurations and alert rule checked and the
# rule tested by promtool, and the real peers (tests/serve/peers_test.py): promtool on /metrics,
# Prometheus servers on loopback scraping one bench, a fleet of two and a federation, headless
# Chromium on the page. The page's picture lands in build/serve/serve-page.png (docs/ keeps a
# copy for the README). About 25 s once built (build/, and build-sysfs/ and build-tsan/ of the
# sysfs and threads stages).
source scripts/lib.sh
need_packages "${BASE_PACKAGES[@]}" libboost-dev prometheus chromium python3 python3-pytest

[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(jobs_count)"
grep -q '^ZELK_SDK:STRING=sim$' build/CMakeCache.txt || { echo "build/ is not a simulator build" >&2; exit 1; }

echo "--- zelk serve's own tests"
ctest --test-dir build --output-on-failure --no-tests=error -j "$(jobs_count)" -L serve

echo "--- over the Linux PCI files: the boards held while served, released at SIGTERM"
# The sysfs stage's build, when it ran before; else made here.
[ -f build-sysfs/build.ninja ] ||
    cmake -S . -B build-sysfs -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_SDK=sysfs >/dev/null
cmake --build build-sysfs -j "$(jobs_count)" --target serve_pci_files_tests zelk_tool
ctest --test-dir build-sysfs --output-on-failure --no-tests=error -R "^served_pci_files\\."

echo "--- built with ThreadSanitizer: the server's thread and the watch loop's share the readings"
# The threads stage's build, when it ran before; else made here.
[ -f build-tsan/build.ninja ] ||
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_SANITIZE_THREAD=ON >/dev/null
cmake --build build-tsan -j "$(jobs_count)" --target zelk_tool serve_part_tests serve_loop_tests \
    serve_tool_tests
# The tool the process tests start is the sanitized one, and inherits the options: a report
# aborts it, and its exit code fails the test.
export TSAN_OPTIONS=halt_on_error=1:abort_on_error=1
for program in serve_part_tests serve_loop_tests serve_tool_tests; do
    build-tsan/tests/serve/$program --gtest_brief=1
done
unset TSAN_OPTIONS

echo "--- the examples' Prometheus configurations and alert rule"
promtool check config examples/prometheus/prometheus.yml examples/prometheus/fleet.yml \
    examples/prometheus/federation.yml
promtool check rules examples/prometheus/zelk-rules.yml
(cd tests/serve && promtool test rules alert_rule_test.yml)

echo "--- the real peers: promtool, Prometheus, Chromium"
mkdir -p build/serve
ZELK_TOOL=$PWD/build/tools/zelk ZELK_SERVE_SCREENSHOT=$PWD/build/serve/serve-page.png \
    /usr/bin/python3 -m pytest -p no:cacheprovider -rP tests/serve/peers_test.py
