# SPDX-License-Identifier: MIT
# The Python binding: checks its type hints, installs the build into a prefix, installs the
# package with pip (offline, into a virtual environment over Debian's packages), runs its tests
# against the installed package and library on the simulated boards (through the installed
# zelk-sim: the installed library's own provider is the one of real boards), then the Python
# example.
source scripts/lib.sh
need_packages "${BASE_PACKAGES[@]}" python3 python3-venv python3-pip python3-setuptools \
    python3-wheel python3-pytest python3-mypy
python=/usr/bin/python3 # Debian's, whatever else PATH offers first

[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(jobs_count)"

work=build/python
rm -rf "$work"

echo "--- type hints"
"$python" -m mypy --strict --cache-dir "$work/mypy-cache" python/zelk

cmake --install build --prefix "$work/prefix" >/dev/null
# The SONAME link, as a program loads it.
library=$(ls -d "$work"/prefix/lib*/libzelk.so.[0-9]* | head -n 1)

"$python" -m venv --system-site-packages "$work/venv"
# pip builds in the folder it is given; a copy keeps build files out of the source tree.
cp -r python "$work/source"
"$work/venv/bin/python" -m pip install --quiet --no-index --no-build-isolation "$work/source"

echo "--- pytest on the installed package"
# Exit code 5 means pytest collected nothing: a failure here, like every other non-zero code.
ZELK_LIBRARY=$PWD/$library "$work/prefix/bin/zelk-sim" "$work/venv/bin/python" -m pytest \
    -p no:cacheprovider python/tests

echo "--- the Python example on the simulated boards"
ZELK_LIBRARY=$PWD/$library "$work/prefix/bin/zelk-sim" "$work/venv/bin/python" \
    examples/list_and_count.py 1 2
