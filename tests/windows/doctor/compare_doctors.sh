#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# compare_doctors.sh LINUX_TOOL BUS_FILE BITNESS WINDOWS_TOOL...: runs `zelk doctor` of a Linux
# build and of a Windows build (WINDOWS_TOOL..., the emulator first) over the same simulated bus,
# and fails unless the Windows doctor names the loaded PlxApi.dll by its full Windows path, as
# the simulator of BITNESS, and both print the same lines from discovery to the boards found.
set -euo pipefail
linux_tool=$1
bus=$2
bitness=$3
shift 3
export ZELK_SIM_CONFIG=$bus
unset ZELK_SIM_BOARDS

linux_report=$("$linux_tool" doctor)
windows_report=$("$@" doctor | tr -d '\r')

provider=$(grep '^SDK provider: ' <<<"$windows_report" || true)
if ! grep -qE '^SDK provider: simulated \([A-Za-z]:\\.+\\PlxApi\.dll, '"$bitness"'\)$' \
    <<<"$provider"; then
    echo "the Windows doctor names its provider so: ${provider:-(no line)}" >&2
    echo "$windows_report" >&2
    exit 1
fi

# From the line of discovery's count to the number of boards found: every device, its verdict,
# the board numbers and discovery's steps.
discovery() { sed -n '/^discovery: /,/^The library finds /p'; }
linux_lines=$(discovery <<<"$linux_report")
windows_lines=$(discovery <<<"$windows_report")
if [ -z "$linux_lines" ] || ! grep -q '^The library finds ' <<<"$linux_lines"; then
    echo "the Linux doctor's report has no discovery:" >&2
    echo "$linux_report" >&2
    exit 1
fi
if [ "$linux_lines" != "$windows_lines" ]; then
    echo "the doctors differ (< Linux, > Windows):" >&2
    diff <(echo "$linux_lines") <(echo "$windows_lines") >&2 || true
    exit 1
fi
echo "$provider"
echo "$windows_lines"
