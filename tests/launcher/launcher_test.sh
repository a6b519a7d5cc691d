#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zelk-sim in the build tree, running the build's zelk tool: the options reach the simulator,
# the launcher's own failures answer 125 and run nothing, the command's exit status comes back.
#   launcher_test.sh ZELK_SIM ZELK_TOOL BUS_FILE
set -uo pipefail
launcher=$1 tool=$2 bus_file=$3
failures=0

# expect <exit code> <pattern of the output> <command>...
expect() {
    local code=$1 pattern=$2
    shift 2
    local output status=0
    output=$("$@" 2>&1) || status=$?
    if [ "$status" -ne "$code" ] || ! grep -qE "$pattern" <<<"$output"; then
        echo "FAILED: $* -> exit $status (expected $code, output matching '$pattern'):" >&2
        echo "$output" | sed 's/^/    /' >&2
        failures=$((failures + 1))
    fi
}

# The environment a caller brings must not decide the bus when an option does.
unset ZELK_SIM_BOARDS ZELK_SIM_CONFIG

echo "--- the bus the options describe"
expect 0 "^2 boards$" "$launcher" "$tool" boards
expect 1 "^0 boards$" "$launcher" --boards 0 "$tool" boards
expect 0 "^6 boards$" "$launcher" --boards=6 "$tool" boards
# Its numbers read as zelk reads them: a sign and leading zeros, decimal.
expect 0 "^3 boards$" "$launcher" --boards +3 "$tool" boards
expect 0 "^7 boards$" "$launcher" --boards 007 "$tool" boards
# 16, the simulator's most: zelk keeps 8 of them, and names the others.
expect 0 "^not opened: .*: zelk keeps 8 boards" "$launcher" --boards 16 "$tool" boards
expect 0 "^8 boards$" "$launcher" --config "$bus_file" "$tool" boards
expect 0 "^5 boards$" env ZELK_SIM_BOARDS=5 "$launcher" "$tool" boards
expect 0 "^3 boards$" env ZELK_SIM_CONFIG=/nonexistent "$launcher" --boards 3 "$tool" boards
expect 0 "^8 boards$" env ZELK_SIM_BOARDS=3 "$launcher" --config "$bus_file" "$tool" boards
# Past its options, every argument is the command's.
expect 2 "" "$launcher" -- "$tool" boards --boards 2

echo "--- without a command: what it would run"
expect 0 "LD_LIBRARY_PATH=[^ ]*/providers/simulator ZELK_SIM_BOARDS=4 COMMAND" "$launcher" --boards 4
expect 0 "LD_LIBRARY_PATH=[^ ]*/providers/simulator:/elsewhere COMMAND" \
    env LD_LIBRARY_PATH=/elsewhere "$launcher"

echo "--- its own failures: 125, and the command does not run"
expect 125 "unknown option --bords" "$launcher" --bords 2 "$tool" boards
expect 125 "^zelk-sim: --boards: two is not a whole number from 0 to 16$" "$launcher" --boards two "$tool" boards
expect 125 "^zelk-sim: --boards: \"\" is not a whole number from 0 to 16$" "$launcher" --boards "" "$tool" boards
expect 125 "^zelk-sim: --boards: 17 is not a whole number from 0 to 16$" "$launcher" --boards 17 "$tool" boards
expect 125 "^zelk-sim: --boards: -1 is not a whole number from 0 to 16$" "$launcher" --boards -1 "$tool" boards
expect 125 "^zelk-sim: --boards: 0x3 is not a whole number from 0 to 16$" "$launcher" --boards 0x3 "$tool" boards
expect 125 "is not a whole number from 0 to 16" "$launcher" --boards 99999999999999999999 "$tool" boards
expect 125 "needs a number" "$launcher" --boards
expect 125 "exclude each other" "$launcher" --boards 2 --config "$bus_file" "$tool" boards
expect 125 "no readable file" "$launcher" --config /nonexistent.conf "$tool" boards

echo "--- the command's own exit status and messages"
expect 127 "" "$launcher" /nonexistent/program
expect 3 "" "$launcher" sh -c 'exit 3'
expect 0 "^zelk-sim [0-9]+\.[0-9]+\.[0-9]+$" "$launcher" --version
expect 0 "^Usage: zelk-sim " "$launcher" --help

if [ "$failures" -ne 0 ]; then
    echo "$failures checks failed" >&2
    exit 1
fi
echo "zelk-sim behaves as described"
