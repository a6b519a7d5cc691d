# SPDX-License-Identifier: MIT
# The shared libraries export exactly their interfaces: libzelk.so the functions of the export
# list (src/platform/exports.list, which the configure step holds to include/zelk.h),
# libPlxApi.so the six bridge SDK operations and the simulator's control API (the names of
# sim_control.h, at most 11, which the Windows .def lists too), and the test bed's libPlxApi.so
# the same and the clock functions of tests/testbed/testbed_control.h. The zelk tool exports no
# SDK operation and no zelk_ function, built and installed: its commands reach the library as
# any program does, and the doctor's copy of the library keeps names of its own. Every ELF file
# built and installed has only absolute or $ORIGIN run path entries, none empty
# (scripts/check-runpaths), and the check itself refuses the ones it must. Installed, the build
# holds nothing of the test bed (scripts/testbed-absent).
source scripts/lib.sh
need_packages "${BASE_PACKAGES[@]}" binutils
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(jobs_count)"

exports() { nm -D --defined-only "$1" | awk '{print $3}' | sort; }
differs() {
    if ! diff <(echo "$2") <(echo "$3") >/dev/null; then
        echo "$1 exports differ from what it should (< expected, > exported):" >&2
        diff <(echo "$2") <(echo "$3") >&2
        return 0
    fi
    return 1
}

zelk_names=$(zelk_export_names)
sdk_names=$(grep -oE '\bPlx[A-Za-z]+\(' src/sdk/bridge_sdk.h | tr -d '(' | sort -u)
control_names=$(grep -oE '\bzelk_sim_[a-z_0-9]+\(' providers/simulator/sim_control.h | tr -d '(' | sort -u)
testbed_names=$(grep -oE '\bzelk_sim_[a-z_0-9]+\(' tests/testbed/testbed_control.h | tr -d '(' | sort -u)
def_names() { awk '/^EXPORTS/ {on = 1; next} on && NF {print $1}' "$1" | sort; }

echo "--- libzelk.so: the $(echo "$zelk_names" | wc -l) functions of src/platform/exports.list"
exports build/src/libzelk.so
differs libzelk.so "$zelk_names" "$(exports build/src/libzelk.so)" && exit 1
readelf -d build/src/libzelk.so | grep SONAME

echo "--- libPlxApi.so: $(echo "$sdk_names" | wc -l) SDK operations, $(echo "$control_names" | wc -l) control functions"
plx_names=$(printf '%s\n%s\n' "$sdk_names" "$control_names" | sort)
exports build/providers/simulator/libPlxApi.so | scripts/simulator-exports libPlxApi.so
differs providers/simulator/PlxApi.def "$plx_names" "$(def_names providers/simulator/PlxApi.def)" && exit 1

echo "--- the test bed's libPlxApi.so: the same and $(echo "$testbed_names" | wc -l) clock functions"
testbed_plx_names=$(printf '%s\n%s\n' "$plx_names" "$testbed_names" | sort)
exports build/tests/testbed/libPlxApi.so | scripts/simulator-exports --testbed "the test bed's libPlxApi.so"
differs tests/testbed/PlxApi.def "$testbed_plx_names" "$(def_names tests/testbed/PlxApi.def)" && exit 1

echo "--- the zelk tool: no SDK operation, no zelk_ function"
# An executable's dynamic symbols hold more than its own functions (data of the C++ library it
# refers to); none of them may carry an SDK or zelk_ name, in the build tree or installed (the
# install rewrites the run path only, and is checked all the same).
installed=$(mktemp -d)
trap 'rm -rf "$installed"' EXIT
cmake --install build --prefix "$installed" --component tool >/dev/null
for tool in build/tools/zelk "$installed/bin/zelk"; do
    [ -x "$tool" ] || { echo "no $tool to look at" >&2; exit 1; }
    tool_names=$(exports "$tool" | grep -E '^(Plx|zelk_)' || true)
    differs "$tool" "" "$tool_names" && exit 1
done

echo "exports as declared"

echo "--- run paths: the check refuses an empty or relative entry"
probe=$(mktemp -d)
trap 'rm -rf "$installed" "$probe"' EXIT
echo 'int main(void) { return 0; }' >"$probe/main.c"
for entry in '/usr/lib:' ':/usr/lib' '/usr/lib::/lib' 'lib' '$ORIGINlib' '$ORIGIN/../lib'; do
    cc "$probe/main.c" -o "$probe/main" "-Wl,-rpath,$entry"
    status=0
    scripts/check-runpaths "$probe" >/dev/null 2>&1 || status=$?
    expected=1
    [ "$entry" = '$ORIGIN/../lib' ] && expected=0
    echo "[$entry]: exit $status"
    [ "$status" -eq "$expected" ] || { echo "check-runpaths: exit $status for [$entry], not $expected" >&2; exit 1; }
done

echo "--- run paths of the build tree and of an install tree"
cmake --install build --prefix "$installed" >/dev/null
scripts/check-runpaths build "$installed"

echo "--- the install tree: nothing of the test bed"
# The test bed is built beside the simulator for the tests; installed, every component of this
# build (tests included) holds none of it.
bash scripts/testbed-absent build/tests/testbed/zelk_bus_words "$installed"
