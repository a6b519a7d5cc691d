# SPDX-License-Identifier: MIT
# zelk as a Visual Studio user meets it, on both architectures: the MinGW build of stages 40 and
# 41 (build-win-x86, build-win-x64; configured and built here when missing) installed as the zip
# holds it; zelk.lib checked member by member (short import records whose symbols, decorated on
# x86, resolve to zelk.dll's plain exports); a small C program compiled with clang in MSVC mode
# (clang-cl semantics, /W4 /WX) against the installed zelk.h, zelk.h alone compiled as C++ too,
# the program linked by lld-link against zelk.lib (/safeseh on x86, as MSVC links) and no C
# runtime, then run under Wine with zelk.dll and the simulator's PlxApi.dll copied beside it: it
# must print the version, 2 boards and a count above 0.
source scripts/lib.sh
need_i386
need_packages "${BASE_PACKAGES[@]}" g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix \
    binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 clang-14 lld-14 llvm-14 \
    wine wine64 wine32:i386

version=$(sed -n 's/^project(zelk VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
IFS=. read -r major minor patch <<<"$version"
version_number=$((major * 10000 + minor * 100 + patch))
root=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# zelk_lib_imports LIB: for each short import record of LIB, the symbol a program references and
# the name it imports from the DLL, as the record's name type derives it from the symbol.
zelk_lib_imports() {
    llvm-readobj-14 "$1" | awk '
        /^File:/ { record = 0 }
        /^Format: COFF-import-file/ { record = 1 }
        record && /^Name type:/ { type = $3 }
        record && /^Symbol:/ && $2 !~ /^__imp_/ {
            name = $2
            if (type == "noprefix" || type == "undecorate") sub(/^[?@_]/, "", name)
            if (type == "undecorate") sub(/@.*/, "", name)
            print $2, name, type
        }'
}

for arch in x86 x64; do
    case "$arch" in
    # x86: MSVC's linker requires safe exception handlers of every object (/safeseh), which
    # MinGW's libzelk.dll.a lacks; kernel32's names carry their __stdcall decoration, which the
    # DLL's do not (llvm-dlltool -k).
    x86) triplet=i686-w64-mingw32 target=i686-pc-windows-msvc machine=(-m i386 -k) safeseh=/safeseh ;;
    x64) triplet=x86_64-w64-mingw32 target=x86_64-pc-windows-msvc machine=(-m i386:x86-64) safeseh= ;;
    esac
    echo "--- $arch: the MinGW build, installed"
    started=$SECONDS
    build=build-win-$arch
    if [ ! -f "$build/build.ninja" ]; then
        # As stage 40 or 41 configures it, so that the stage reuses it.
        cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-$arch.cmake \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$build" -j "$(jobs_count)" --target zelk PlxApi >/dev/null
    prefix=$work/zelk-$arch
    for component in runtime development simulator; do
        cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
    done
    echo "built and installed in $((SECONDS - started)) s: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"

    echo "--- $arch: zelk.lib"
    expected=$(zelk_exports | while read -r name bytes; do
        if [ "$arch" = x86 ]; then echo "_$name@$bytes $name undecorate"; else echo "$name $name name"; fi
    done | sort)
    imports=$(zelk_lib_imports "$prefix/lib/zelk.lib" | sort)
    if [ "$imports" != "$expected" ]; then
        echo "zelk.lib's import records differ from the export list (< expected, > zelk.lib):" >&2
        diff <(echo "$expected") <(echo "$imports") >&2
        exit 1
    fi
    dll_exports=$("$triplet-objdump" -p "$prefix/bin/zelk.dll" |
        sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
    if [ "$(cut -d' ' -f2 <<<"$imports" | sort)" != "$dll_exports" ]; then
        echo "zelk.lib imports names that zelk.dll does not export:" $dll_exports >&2
        exit 1
    fi
    echo "$(wc -l <<<"$imports") short import records, each resolving to an export of zelk.dll:"
    awk '{printf "  %-30s -> %s (name type %s)\n", $1, $2, $3}' <<<"$imports"

    echo "--- $arch: compiled as MSVC compiles, linked as MSVC links"
    out=$work/program-$arch
    mkdir -p "$out"
    cl=(clang-14 --driver-mode=cl "--target=$target" /nologo /W4 /WX "/I$prefix/include")
    # zelk.h as a C++ program includes it, syntax only.
    # (/Tp and /Tc name a C++ and a C source: a path that starts with / could read as an option.)
    "${cl[@]}" /Zs "/Tp$prefix/include/zelk.h"
    # /GS- and /Zl: no security cookie and no default libraries, both the C runtime's.
    "${cl[@]}" /GS- /Zl /c /Tctests/windows/visual_studio_program.c "/Fo$out/program.obj"
    if [ "$arch" = x86 ]; then cp tests/windows/kernel32.def "$out/"; else
        sed -E 's/@[0-9]+$//' tests/windows/kernel32.def >"$out/kernel32.def"
    fi
    llvm-dlltool-14 "${machine[@]}" -d "$out/kernel32.def" -l "$out/kernel32.lib"
    lld-link-14 /nologo /subsystem:console /entry:program_start /nodefaultlib $safeseh \
        "/out:$out/program.exe" "$out/program.obj" "$prefix/lib/zelk.lib" "$out/kernel32.lib"
    echo "program.exe: imports $("$triplet-objdump" -p "$out/program.exe" |
        sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')"

    echo "--- $arch: under Wine, zelk.dll and simulator/PlxApi.dll copied beside it"
    cp "$prefix/bin/zelk.dll" "$prefix/simulator/PlxApi.dll" "$out/"
    status=0
    output=$(cd "$out" && env -u ZELK_SIM_BOARDS -u ZELK_SIM_CONFIG \
        "$root/cmake/wine-run.sh" "$root/$build/wine-prefix" program.exe 2>&1) ||
        status=$?
    output=${output//$'\r'/}
    echo "$output"
    [ "$status" -eq 0 ] || { echo "program.exe ended with status $status" >&2; exit 1; }
    grep -qx "zelk_version() $version_number, ZELK_VERSION $version_number" <<<"$output" ||
        { echo "program.exe did not print version $version_number" >&2; exit 1; }
    grep -qx "2 boards" <<<"$output" || { echo "program.exe did not find 2 boards" >&2; exit 1; }
    grep -qE '^board 0 channel 0: count [1-9][0-9]*$' <<<"$output" ||
        { echo "program.exe printed no count above 0" >&2; exit 1; }
done
