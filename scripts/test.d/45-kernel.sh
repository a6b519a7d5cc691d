# SPDX-License-Identifier: MIT
# The sysfs backend and the zelk tool over a real Linux kernel: Debian's kernel boots under QEMU
# (TCG) with PCI 9050 bridges that tests/kernel/kernel_devices serves through QEMU's
# multi-process device x-pci-proxy-dev, and the guest's checks (tests/kernel/guest/init) end
# with "N passed, N failed". Two VMs: the bus, users, two processes and the window's edge; then a
# kernel in lockdown. Every port access the guest makes is counted by the device program.
source scripts/lib.sh
need_packages "${BASE_PACKAGES[@]}" qemu-system-x86 busybox-static cpio xz-utils binutils

out=build-kernel
mkdir -p "$out"

echo "--- QEMU presents devices of other processes (x-pci-proxy-dev)"
qemu_devices=$(qemu-system-x86_64 -device help 2>&1 || true)
if ! grep '"x-pci-proxy-dev"' <<<"$qemu_devices" >/dev/null; then
    echo "FAILED: $(qemu-system-x86_64 --version | head -n 1) has no x-pci-proxy-dev device;" \
        "this stage needs QEMU built with its multi-process support (Debian's qemu-system-x86 7.2" \
        "has it)" >&2
    exit 1
fi

echo "--- the sysfs build of libzelk.so and the tool, the device program"
cmake -S . -B "$out/zelk" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_SDK=sysfs \
    -DZELK_BUILD_TESTS=OFF >/dev/null
cmake --build "$out/zelk" --target zelk_tool -j "$(jobs_count)"
cmake -S tests/kernel -B "$out/devices" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out/devices" -j "$(jobs_count)"

echo "--- the kernel of linux-image-amd64, kept in $out/kernel"
package=$(apt-cache depends linux-image-amd64 |
    awk '/Depends: linux-image-[0-9]/ && !found { print $2; found = 1 }')
[ -n "$package" ] || {
    echo "apt-cache names no kernel package that linux-image-amd64 depends on" >&2
    exit 1
}
kernel=$out/kernel/${package#linux-image-}
if [ ! -e "$kernel.vmlinuz" ]; then
    download=$(mktemp -d)
    if ! (cd "$download" && apt-get download -qq "$package" 2>/dev/null); then
        # Package lists older than the archive name a version it no longer has.
        if [ "$(id -u)" -eq 0 ]; then apt-get -o DPkg::Lock::Timeout=600 update -qq; else sudo apt-get -o DPkg::Lock::Timeout=600 update -qq; fi
        (cd "$download" && apt-get download -qq "$package")
    fi
    mkdir -p "$out/kernel"
    dpkg-deb --fsys-tarfile "$download"/*.deb | tar -xO --wildcards './boot/vmlinuz-*' \
        >"$kernel.vmlinuz.part"
    rm -rf "$download"
    mv "$kernel.vmlinuz.part" "$kernel.vmlinuz"
fi
# The ELF image inside the xz-compressed bzImage boots through PVH, skipping the real-mode
# setup and the decompression; the bzImage serves if no such image comes out.
if [ ! -e "$kernel.elf" ] && [ ! -e "$kernel.no-elf" ]; then
    offset=$(LC_ALL=C grep -m 1 -aboP '\xfd7zXZ\x00' "$kernel.vmlinuz" |
        awk -F: 'NR == 1 { print $1 }' || true)
    # xz stops at the data that follows the stream and says so: its status is not looked at.
    tail -c +$((${offset:-0} + 1)) "$kernel.vmlinuz" | xz -dcq >"$kernel.elf.part" 2>/dev/null ||
        true
    # Xen's note 0x12 holds the PVH entry point.
    if readelf -n "$kernel.elf.part" 2>/dev/null | grep 'Unknown note type: (0x00000012)' >/dev/null
    then
        mv "$kernel.elf.part" "$kernel.elf"
    else
        rm -f "$kernel.elf.part"
        touch "$kernel.no-elf"
    fi
fi
if [ -e "$kernel.elf" ]; then boot_image=$kernel.elf; else boot_image=$kernel.vmlinuz; fi
echo "booting $(basename "$boot_image")"

echo "--- the initramfs"
tests/kernel/make-initramfs.sh "$out/zelk/tools/zelk" "$out/initramfs.cpio.gz"

# Channel c of board k counts 10000 x (4k + c + 1) pulses per second, as on the simulator.
board_0_rates=10000,20000,30000,40000
board_1_rates=50000,60000,70000,80000
# Bus 0: a device of the bridge maker that is no 9050 (a PEX 8112's IDs) and a PCI-to-PCI
# bridge; behind it, at higher addresses: board 1, a 9050 bridge of another product, board 0.
devices=(10b5:8112:0000 "10b5:9050:2496:$board_1_rates" 10b5:9050:1234
         "10b5:9050:2496:$board_0_rates")
places=(bus=pci.0,addr=3 bus=bridge1,addr=1 bus=bridge1,addr=2 bus=bridge1,addr=3)

# run_vm NAME KERNEL_ARGUMENTS: boots one VM, shows its console, checks its closing line and
# leaves the device program's report in $out/NAME.report.
run_vm() {
    local name=$1 arguments=$2 console=$out/$1.console report=$out/$1.report
    local proxies=() index
    for index in "${!devices[@]}"; do
        proxies+=(-device "x-pci-proxy-dev,id=board$index,${places[$index]},fd=$((10 + index))")
    done
    rm -f "$console" "$report"
    echo "--- VM $name: $arguments"
    local started=$SECONDS status=0
    timeout 300 "$out/devices/kernel_devices" --report "$report" "${devices[@]}" -- \
        qemu-system-x86_64 -accel tcg -smp 1 -m 256M \
        -object memory-backend-memfd,id=ram,size=256M,share=on -machine pc,memory-backend=ram \
        -nodefaults -display none -no-reboot -serial "file:$console" \
        -device pci-bridge,id=bridge1,chassis_nr=1,bus=pci.0,addr=4 "${proxies[@]}" \
        -kernel "$boot_image" -initrd "$out/initramfs.cpio.gz" \
        -append "console=ttyS0 quiet panic=-1 $arguments zelk.rates=$board_0_rates,$board_1_rates" ||
        status=$?
    sed 's/\r$//' "$console" 2>/dev/null | grep -vE '^(\[ *[0-9.]+\] |$)' || true
    echo "VM $name ran $((SECONDS - started)) s"
    local closing
    closing=$(sed 's/\r$//' "$console" 2>/dev/null | grep -E '^[0-9]+ passed, [0-9]+ failed$' |
        tail -n 1 || true)
    if [ "$status" -ne 0 ] || [ -z "$closing" ]; then
        echo "FAILED: VM $name ended with status $status and no closing line of its checks" >&2
        return 1
    fi
    case $closing in
    *", 0 failed") ;;
    *)
        echo "FAILED: VM $name: $closing" >&2
        return 1
        ;;
    esac
    [ "${closing%% *}" -gt 0 ] || {
        echo "FAILED: VM $name ran no check" >&2
        return 1
    }
}

# port_accesses_are NAME ELSEWHERE: the VM's accesses fell inside the boards' windows, but
# for exactly ELSEWHERE.
port_accesses_are() {
    local total
    total=$(grep '^port accesses: ' "$out/$1.report")
    echo "VM $1: $total"
    [[ "$total" =~ ^port\ accesses:\ ([0-9]+)\ inside\ counter\ boards\'\ windows,\ ([0-9]+)\ elsewhere$ ]] || {
        echo "FAILED: no count of port accesses from the device program" >&2
        return 1
    }
    if [ "${BASH_REMATCH[1]}" -eq 0 ] || [ "${BASH_REMATCH[2]}" -ne "$2" ]; then
        echo "FAILED: VM $1: expected accesses inside the windows and $2 elsewhere" >&2
        cat "$out/$1.report" >&2
        return 1
    fi
}

# Both VMs run whatever the first shows, so one run tells all that fails.
failed_vms=()
{ run_vm bus zelk.checks=bus && port_accesses_are bus 0; } || failed_vms+=(bus)
# The lockdown VM reads one port of the other bridge's window on purpose: the count must see it.
{ run_vm lockdown "zelk.checks=lockdown lockdown=integrity" && port_accesses_are lockdown 1; } ||
    failed_vms+=(lockdown)
if [ ${#failed_vms[@]} -ne 0 ]; then
    echo "FAILED VMs: ${failed_vms[*]}" >&2
    exit 1
fi
