# SPDX-License-Identifier: MIT
# The Python package: checks its type hints; installs it with pip, offline, into a fresh virtual
# environment of Debian's python3 and shows there that help(zelk) needs no library and that the
# installed package finds the build's library by itself; runs the tests against the package
# installed in a second environment that also sees Debian's pytest, numpy and matplotlib; prints
# the benchmarks' figures. About 35 s on two cores once the packages are there.
source scripts/lib.sh
need_packages "${BASE_PACKAGES[@]}" python3 python3-venv python3-pip python3-setuptools \
    python3-wheel python3-wheel-whl python3-pytest python3-mypy python3-numpy python3-matplotlib
python=/usr/bin/python3 # Debian's, whatever else PATH offers first
wheels=/usr/share/python-wheels # Debian's wheels of pip, setuptools and wheel, for offline venvs

[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(jobs_count)"

work=build/python
rm -rf "$work"
mkdir -p "$work"

echo "--- type hints"
"$python" -m mypy --strict --cache-dir "$work/mypy-cache" python/zelk
MYPYPATH=python "$python" -m mypy --strict --cache-dir "$work/mypy-cache" python/bench

# pip builds in the folder it is given; a copy keeps build files out of the source tree.
cp -r python "$work/source"
install_into() { # VENV: the package, offline; setuptools builds wheels with the wheel package
    "$1/bin/python" -m pip install --quiet --no-index --find-links "$wheels" wheel
    "$1/bin/python" -m pip install --quiet --no-index --no-build-isolation "$work/source"
}

echo "--- a fresh virtual environment: pip install, help(zelk) with no library"
"$python" -m venv "$work/fresh"
install_into "$work/fresh"
ZELK_LIBRARY=/nonexistent/libzelk.so.1 "$work/fresh/bin/python" -c "import zelk; help(zelk)" \
    >"$work/help.txt"
echo "help(zelk): $(wc -l <"$work/help.txt") lines, beginning: $(head -n 4 "$work/help.txt" | tail -n 1)"

echo "--- the README's install lines, as written, in a folder of their own"
# The lines of the README's block under "### From Python": the packages of its apt line, then
# every line after the build, run in a copy of the tree's python/ folder.
readme_block=$(awk '/^### From Python$/ { on = 1 } on && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit } inside { print }' README.md)
apt_line=$(grep '^sudo apt install ' <<<"$readme_block")
[ -n "$apt_line" ] || { echo "README: no apt line under ### From Python" >&2; exit 1; }
read -ra readme_packages <<<"${apt_line#sudo apt install }"
need_packages "${readme_packages[@]}"
mkdir -p "$work/readme"
cp -r python "$work/readme/python"
grep -v -e '^sudo apt install ' -e '^cmake ' <<<"$readme_block" >"$work/readme/lines.sh"
(cd "$work/readme" && env -u ZELK_LIBRARY PATH="/usr/bin:$PATH" bash -euo pipefail lines.sh)

echo "--- the installed package finds the build's library (no ZELK_LIBRARY)"
env -u ZELK_LIBRARY -u LD_LIBRARY_PATH "$work/fresh/bin/python" -c '
import zelk
readings = zelk.acquire([(0, 0)], count=50)
times = [reading.time for reading in readings]
assert len(readings) == 50 and all(a < b for a, b in zip(times, times[1:])), readings
print(f"library {zelk.library_path()}: {len(readings)} readings, times increasing over"
      f" {times[-1] - times[0]:.3f} s, first {readings[0]}")'

echo "--- board 1 channel 2 on the real clock: its readings' gates and rates (figures only)"
env -u ZELK_LIBRARY -u ZELK_SIM_CONFIG ZELK_SIM_BOARDS=2 "$work/fresh/bin/python" -c '
import zelk
readings = zelk.acquire([(1, 2)], count=100)
gates = [reading.gate_seconds for reading in readings]
rates = [reading.rate_hz for reading in readings]
print(f"{len(readings)} readings of {readings[0].count}: gate {min(gates) * 1e3:.3f} to"
      f" {max(gates) * 1e3:.3f} ms, rate {min(rates) / 1e3:.2f} to {max(rates) / 1e3:.2f} kHz"
      " (the simulated board: 10 ms, 70 kHz)")'

echo "--- pytest on the installed package"
"$python" -m venv --system-site-packages "$work/tests"
install_into "$work/tests"
# Exit code 5 means pytest collected nothing: a failure here, like every other non-zero code.
env -u ZELK_LIBRARY "$work/tests/bin/python" -m pytest -p no:cacheprovider python/tests

echo "--- the benchmarks (figures only)"
env -u ZELK_LIBRARY "$work/tests/bin/python" python/bench/bench_steps.py --rounds 5
env -u ZELK_LIBRARY ZELK_SIM_BOARDS=8 "$work/tests/bin/python" python/bench/bench_acquire.py --seconds 2
