# SPDX-License-Identifier: MIT
# Static checks of the core: formatting, clang-tidy, cppcheck, no operating-system #ifdef, and
# no definition of the six SDK operations nor of GetTickCount in libzelk_core.a.
source scripts/lib.sh
need_packages "${BASE_PACKAGES[@]}" clang-format clang-tidy cppcheck binutils
[ -f build/compile_commands.json ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target zelk_core -j "$(jobs_count)"

core_sources=(src/registry/*.cpp src/channel/*.cpp)
core_headers=(src/registry/*.h src/channel/*.h src/hardware/*.h)

echo "--- formatting"
git ls-files '*.h' '*.c' '*.cpp' | xargs clang-format --dry-run -Werror

echo "--- every source file carries its license line"
missing=$(bash scripts/spdx-headers --check)
if [ -n "$missing" ]; then
    echo "no SPDX-License-Identifier line (bash scripts/spdx-headers adds it):" $missing >&2
    exit 1
fi

echo "--- clang-tidy"
if ! tidy_report=$(clang-tidy -p build --quiet "${core_sources[@]}" 2>&1); then
    echo "$tidy_report" | grep -v "warnings generated" >&2
    exit 1
fi

echo "--- cppcheck"
cppcheck --enable=warning,style,performance,portability --std=c++17 --language=c++ \
    --error-exitcode=1 --inline-suppr --suppress=missingIncludeSystem --quiet \
    -I include -I src src/registry src/channel

echo "--- no operating-system conditionals in the core"
if grep -nE '^\s*#\s*(if|ifdef|ifndef|elif).*(_WIN32|_WIN64|__linux__|__unix__|__APPLE__|_MSC_VER|__MINGW)' \
    "${core_sources[@]}" "${core_headers[@]}"; then
    echo "the core must not test the operating system" >&2
    exit 1
fi

echo "--- libzelk_core.a defines no SDK operation and no GetTickCount"
defined=$(nm --defined-only build/src/libzelk_core.a | awk '{print $3}' |
    grep -xE 'PlxPciDeviceFind|PlxPciConfigRegisterRead|PlxPciDeviceOpen|PlxPciDeviceClose|PlxIoPortRead|PlxIoPortWrite|GetTickCount' || true)
if [ -n "$defined" ]; then
    echo "libzelk_core.a defines: $defined" >&2
    exit 1
fi
nm --undefined-only build/src/libzelk_core.a | awk '{print $2}' | sort -u |
    grep -E '^(Plx|GetTickCount)' | tr '\n' ' '
echo "(undefined, as they should be)"
