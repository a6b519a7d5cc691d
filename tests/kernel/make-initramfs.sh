#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make-initramfs.sh TOOL OUTPUT: the kernel test VM's initramfs (gzip-compressed newc cpio) with
# busybox-static, the zelk tool TOOL and every shared library it loads (libzelk.so.1 among
# them, as ldd resolves them here), the udev rule of the sysfs backend, a user "tester" in the
# group "zelk", and tests/kernel/guest/init as /init.
set -euo pipefail
tool=$(realpath "$1")
output=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
root_dir=$(mktemp -d)
chmod 755 "$root_dir"
trap 'rm -rf "$root_dir"' EXIT

mkdir -p "$root_dir"/{bin,dev,proc,sys,tmp,etc/udev/rules.d,usr/local/bin,usr/lib}
cp /bin/busybox "$root_dir/bin/busybox"
ln -s busybox "$root_dir/bin/sh"
cp "$here/guest/init" "$root_dir/init"
cp "$tool" "$root_dir/usr/local/bin/zelk"
strip --strip-unneeded "$root_dir/usr/local/bin/zelk"
cp "$here/../../providers/sysfs/70-zelk-counter-boards.rules" "$root_dir/etc/udev/rules.d/"
printf 'root:x:0:0:root:/:/bin/sh\ntester:x:1000:1000:tester:/tmp:/bin/sh\n' >"$root_dir/etc/passwd"
printf 'root:x:0:\ntester:x:1000:\nzelk:x:900:tester\n' >"$root_dir/etc/group"

# System libraries go where ldd found them; the project's own (found through the build tree's
# run path) go to /usr/lib, on the guest loader's default path.
ldd "$tool" | awk '/=> \// { print $3 } /^\t\/[^ ]* \(/ { print $1 }' | while read -r library; do
    case $library in
    /lib/* | /lib64/* | /usr/lib/*) destination=$root_dir$library ;;
    *) destination=$root_dir/usr/lib/$(basename "$library") ;;
    esac
    mkdir -p "$(dirname "$destination")"
    cp -L "$library" "$destination"
    strip --strip-unneeded "$destination"
done
[ -e "$root_dir/usr/lib/libzelk.so.1" ] || {
    echo "make-initramfs.sh: $tool does not load libzelk.so.1" >&2
    exit 1
}

(cd "$root_dir" && find . -print0 | cpio --null -o -H newc --owner=0:0 --quiet) | gzip -1 >"$output"
