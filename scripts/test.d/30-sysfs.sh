# SPDX-License-Identifier: MIT
# The sysfs backend for real boards: libzelk.so built with -DZELK_SDK=sysfs in its own build
# folder, its exports, the sysfs libPlxApi.so.1 it finds and that one's exports, the backend's
# tests over temporary PCI trees, and clang-tidy over it.
source scripts/lib.sh
need_packages "${BASE_PACKAGES[@]}" clang-tidy binutils
cmake -S . -B build-sysfs -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_SDK=sysfs >/dev/null
cmake --build build-sysfs -j "$(jobs_count)"

echo "--- libzelk.so exports exactly the functions of the export list, and finds the sysfs provider"
exports=$(nm -D --defined-only build-sysfs/src/libzelk.so | awk '{print $3}' | sort | tr '\n' ' ')
expected=$(zelk_export_names | tr '\n' ' ')
if [ "$exports" != "$expected" ]; then
    echo "libzelk.so exports: $exports" >&2
    exit 1
fi
echo "$exports"
# The build tree's run path ends in "/." (cmake/ZelkRunpath.cmake): compared without it.
provider=$(ldd build-sysfs/src/libzelk.so | awk '$1 == "libPlxApi.so.1" {print $3}')
provider=$(realpath -s "$provider")
if [ "$provider" != "$PWD/build-sysfs/providers/sysfs/libPlxApi.so.1" ]; then
    echo "libzelk.so built with ZELK_SDK=sysfs finds libPlxApi.so.1 at '$provider'" >&2
    exit 1
fi
echo "libPlxApi.so.1 => $provider"

echo "--- the sysfs provider exports the six SDK operations and include/zelk_sysfs.h, nothing else"
sdk_names=$(grep -ohE '\b(Plx[A-Za-z]+|zelk_sysfs_[a-z_]+)\(' src/sdk/bridge_sdk.h include/zelk_sysfs.h |
    tr -d '(' | sort -u)
provided=$(nm -D --defined-only "$provider" | awk '{print $3}' | sort)
if [ "$provided" != "$sdk_names" ]; then
    echo "the sysfs libPlxApi.so.1 exports:" $provided >&2
    exit 1
fi
echo $provided

echo "--- the backend's tests"
ctest --test-dir build-sysfs -L sysfs --output-on-failure -j "$(jobs_count)"

echo "--- clang-tidy over the backend"
if ! tidy_report=$(clang-tidy -p build-sysfs --quiet providers/sysfs/*.cpp 2>&1); then
    echo "$tidy_report" | grep -v "warnings generated" >&2
    exit 1
fi

echo "--- docs/real-boards-linux.md shows the udev rule that providers/sysfs ships"
rule=$(grep -v '^#' providers/sysfs/70-zelk-counter-boards.rules)
grep -qxF "$rule" docs/real-boards-linux.md ||
    { echo "docs/real-boards-linux.md and the udev rule file differ" >&2; exit 1; }
