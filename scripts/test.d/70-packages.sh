# SPDX-License-Identifier: MIT
# The release packages of scripts/package. The Debian packages pass lintian with no error and are
# installed with dpkg into a throwaway root, an overlay over this system (whose packages meet
# their dependencies) that vanishes afterwards, where they must work as a user meets them: the
# tool on the real boards' provider (none here), the same library on simulated boards under
# zelk-sim, a C program built with pkg-config and with find_package, the Python module, the
# manual pages, a clean removal; no ELF file in them has an empty or relative run path entry;
# the installed simulator refuses the test bed's statements. Each Windows zip holds its build's
# `cmake --install` tree, file for file, and neither puts a PlxApi.dll beside zelk.dll. No
# package and no install tree holds anything of the test bed.
source scripts/lib.sh
need_packages "${BASE_PACKAGES[@]}" dpkg-dev help2man lintian man-db python3 util-linux curl \
    iproute2 systemd
bash scripts/package

echo "--- lintian"
status=0
report=$(lintian --fail-on error build/packages/*.deb 2>&1) || status=$?
# Root is how CI runs; lintian's warning about it says nothing of the packages.
grep -v 'running with root privileges' <<<"$report" || true
[ "$status" -eq 0 ] || { echo "lintian finds errors in the packages" >&2; exit 1; }
echo "lintian: no error"

echo "--- run paths of the packages' ELF files"
unpacked=$(mktemp -d)
for deb in build/packages/*.deb; do
    dpkg-deb -x "$deb" "$unpacked"
done
scripts/check-runpaths "$unpacked"
rm -rf "$unpacked"

echo "--- the packages installed in a throwaway root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/upper/tmp/packages" "$work/overlay-work" "$work/root"
cp build/packages/*.deb "$work/upper/tmp/packages/"
mkdir -p "$work/upper/tmp/examples"
cp examples/list_and_count.c examples/CMakeLists.txt "$work/upper/tmp/examples/"
cat >"$work/upper/tmp/checks.sh" <<'CHECKS'
set -euo pipefail
fail() { echo "FAILED: $*" >&2; exit 1; }
# expect <what> <expected exit code> <pattern of the output> <command>...
expect() {
    local what=$1 code=$2 pattern=$3
    shift 3
    local output status=0
    output=$("$@" 2>&1) || status=$?
    echo "$ $* -> exit $status"
    echo "$output" | sed 's/^/    /'
    [ "$status" -eq "$code" ] || fail "$what: exit $status, not $code"
    grep -qE "$pattern" <<<"$output" || fail "$what: no line matches '$pattern'"
}
cd /tmp
# A minimal system may exclude manual pages from installs; this root takes them.
rm -f /etc/dpkg/dpkg.cfg.d/excludes
dpkg -i packages/*.deb >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -i"; }
dpkg -s libzelk1 libzelk-dev zelk-tools zelk-simulator python3-zelk | grep -c '^Status: install ok installed' |
    grep -qx 5 || fail "not every package is installed"
getent group zelk >/dev/null || fail "libzelk1's postinst made no group zelk"

library=$(readlink -f /usr/lib/*/libzelk.so.1)
expect "ldd names the provider" 0 "libPlxApi\.so\.1 => (/usr)?/lib/[^ ]*/libPlxApi\.so\.1" ldd "$library"
expect "the real boards' provider: none, and where to look" 1 "^0 boards$" zelk boards
expect "doctor on the real boards' provider" 1 "no device of the bridge maker" zelk doctor
expect "the same library on the simulator" 0 "^2 boards$" zelk-sim zelk boards
expect "zelk-sim --boards" 0 "^5 boards$" zelk-sim --boards 5 zelk boards
expect "zelk-sim without a command" 0 "LD_LIBRARY_PATH=/usr/lib/[^ ]*/zelk/simulator" zelk-sim
expect "zelk-sim with a bad option" 125 "unknown option" zelk-sim --bords 2 zelk boards
# The installed simulator reads the user's statements only: the test bed's are unknown to it.
for refused in "fault count-search lies 3:fault count-search lies" \
    "quirk handle-on-failed-open:quirk" "handles from 100:handles"; do
    printf 'board 0xE000\n%s\n' "${refused%%:*}" >testbed.conf
    expect "the installed simulator refuses \"${refused%%:*}\"" 1 \
        "^zelk simulator: .*testbed\.conf:2: unknown statement \"${refused#*:}\" \(expected" \
        zelk-sim --config testbed.conf zelk boards
done

flags=$(pkg-config --cflags --libs zelk)
cc -std=c99 -Wall -Werror examples/list_and_count.c $flags -o list_and_count
expect "a C program on the real boards' provider" 1 "^0 boards found" ./list_and_count 1 2
expect "a C program under zelk-sim" 0 "board 1 channel 2: count [0-9]+" zelk-sim ./list_and_count 1 2
cmake -S examples -B examples-build -G Ninja >/dev/null
cmake --build examples-build >/dev/null
expect "a CMake program (find_package) under zelk-sim" 0 "^3 boards found" \
    zelk-sim --boards 3 examples-build/list_and_count 1 2

# The files the process mapped: the installed library, and the provider it was given.
mapped='import re, zelk; n = zelk.boards(); print(n, *sorted({l.split()[-1] for l in open("/proc/self/maps") if re.search("lib(zelk|PlxApi)", l)}))'
expect "the Python module finds the installed library" 0 \
    "^0 /usr/lib/[^ ]*/libPlxApi\.so\.1 $library$" python3 -c "$mapped"
expect "the Python module under zelk-sim" 0 "^2 $library /usr/lib/[^ ]*/zelk/simulator/libPlxApi\.so\.1$" \
    zelk-sim python3 -c "$mapped"

# zelk serve as its service runs it: the listen address from the environment file, as a user in
# the group zelk, in a network of its own (its loopback alone), until SIGTERM.
unit=/usr/lib/systemd/system/zelk-serve.service
[ -f "$unit" ] || fail "no $unit"
dpkg-query -W -f='${Conffiles}' zelk-tools | grep -q '^ /etc/default/zelk-serve ' ||
    fail "/etc/default/zelk-serve is no conffile of zelk-tools"
grep -qx 'EnvironmentFile=-/etc/default/zelk-serve' "$unit" || fail "the unit reads no environment file"
grep -qx 'SupplementaryGroups=zelk' "$unit" || fail "the unit's user is not in the group zelk"
expect "systemd-analyze verify" 0 "" systemd-analyze verify "$unit"
expect "the service's address, loopback" 0 "^ZELK_SERVE_LISTEN=127\.0\.0\.1:9850$" \
    grep '^ZELK_SERVE_LISTEN=' /etc/default/zelk-serve
expect "zelk serve as the service runs it" 0 'zelk_board_info\{board="1",bus="[0-9]+",slot="[0-9]+",io_base="0x[0-9A-F]{4}",provider="simulated"\} 1' \
    unshare --net sh -euc '
        ip link set lo up
        . /etc/default/zelk-serve
        command=$(sed -n "s/^ExecStart=//p" '"$unit"' |
            sed "s|\${ZELK_SERVE_LISTEN}|$ZELK_SERVE_LISTEN|; s|\$ZELK_SERVE_OPTIONS|$ZELK_SERVE_OPTIONS|")
        setpriv --reuid=nobody --regid=nogroup --groups=zelk zelk-sim $command 2>serve.log &
        served=$!
        for attempt in $(seq 50); do grep -q "^zelk: serving" serve.log && break; sleep 0.1; done
        cat serve.log
        curl -sS --max-time 5 "http://$ZELK_SERVE_LISTEN/metrics"
        kill -TERM $served
        wait $served'
expect "the Prometheus examples" 0 "zelk-rules\.yml" ls /usr/share/doc/zelk-tools/examples/prometheus

expect "man -w zelk" 0 "^/usr/share/man/man1/zelk\.1\.gz$" man -w zelk
expect "man -w zelk-sim" 0 "^/usr/share/man/man1/zelk-sim\.1\.gz$" man -w zelk-sim
for command in boards read watch serve doctor; do
    expect "man -w zelk-$command" 0 "^/usr/share/man/man1/zelk-$command\.1\.gz$" \
        man -w "zelk-$command"
done
expect "man zelk-watch: its own options" 0 "^ +--csv" man zelk-watch
expect "man zelk-serve: its paths and the service's files" 0 "/etc/default/zelk-serve" man zelk-serve
expect "man zelk-read: the exit status to code 4" 0 "^ +4 +output +lost" man zelk-read

dpkg --purge python3-zelk zelk-tools zelk-simulator libzelk-dev libzelk1 >/tmp/dpkg.log 2>&1 ||
    { cat /tmp/dpkg.log; fail "dpkg --purge"; }
left=$(ls /usr/lib/*/libzelk* /usr/lib/*/libPlxApi* /usr/bin/zelk* 2>/dev/null || true)
[ -z "$left" ] || fail "left after purging: $left"
echo "installed, used and purged"
CHECKS
# A mount namespace of its own: the overlay and the bind mounts end with the command.
unshare --mount --propagation private bash -euo pipefail -c '
    work=$1
    mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/overlay-work" \
        "$work/root"
    mount -t proc proc "$work/root/proc"
    mount --rbind /sys "$work/root/sys"
    mount --rbind /dev "$work/root/dev"
    mount -t tmpfs tmpfs "$work/root/run"
    chroot "$work/root" env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin HOME=/root LANG=C.UTF-8 \
        bash /tmp/checks.sh
' overlay-root "$work"

echo "--- the Debian packages: nothing of the test bed"
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target zelk_bus_words -j "$(jobs_count)" >/dev/null
for deb in build/packages/*.deb; do
    unpacked=$work/unpacked/$(basename "$deb" .deb)
    mkdir -p "$unpacked"
    dpkg-deb -x "$deb" "$unpacked"
done
bash scripts/testbed-absent build/tests/testbed/zelk_bus_words "$work"/unpacked/*

echo "--- the Windows zips and install trees"
# plxapi_beside_zelk LISTING: the folders of LISTING (paths, one a line) that hold a zelk.dll and
# a PlxApi.dll, whatever their case. Windows loads the PlxApi.dll beside the program (and, for
# some loaders, beside zelk.dll) first: a simulator there answers for the real boards.
plxapi_beside_zelk() {
    comm -12 <(grep -iE '(^|/)zelk\.dll$' <<<"$1" | sed -E 's|[^/]*$||; s|^|./|' | sort -u) \
        <(grep -iE '(^|/)plxapi\.dll$' <<<"$1" | sed -E 's|[^/]*$||; s|^|./|' | sort -u)
}
version=$(sed -n 's/^project(zelk VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for arch in x86 x64; do
    name=zelk-$version-windows-$arch
    zip=build/packages/$name.zip
    zipped=$(cmake -E tar tf "$zip" | grep -v '/$' | sed "s|^$name/||" | sort)
    # The build scripts/package took the zip from, installed as a user installs it.
    build=build-win-$arch
    [ -f "$build/build.ninja" ] || build=build-package-win-$arch
    tree=$work/install-$arch
    cmake --install "$build" --prefix "$tree" >/dev/null
    installed=$(cd "$tree" && find . -type f | sed 's|^\./||' | sort)
    if [ "$zipped" != "$installed" ]; then
        echo "$zip and cmake --install of $build differ (< zip, > install tree):" >&2
        diff <(echo "$zipped") <(echo "$installed") >&2
        exit 1
    fi
    for file in bin/zelk.dll bin/zelk.exe include/zelk.h lib/zelk.lib lib/zelk.def \
        lib/libzelk.dll.a simulator/PlxApi.dll LICENSE.txt README.txt; do
        grep -qx "$file" <<<"$zipped" || { echo "$zip and its install tree lack $file" >&2; exit 1; }
    done
    for listing in "$zip:$zipped" "$build installed:$installed"; do
        beside=$(plxapi_beside_zelk "${listing#*:}")
        if [ -n "$beside" ]; then
            echo "${listing%%:*} has a PlxApi.dll beside zelk.dll, in:" $beside >&2
            exit 1
        fi
    done
    echo "$zip = cmake --install $build, no PlxApi.dll beside zelk.dll:" $zipped
    bash scripts/testbed-absent build/tests/testbed/zelk_bus_words "$tree"
done
