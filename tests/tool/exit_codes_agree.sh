#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The exit codes stand in one table (tools/commands/exit_codes.h), which every --help shows;
# the README's table and the manual pages' EXIT STATUS must say the same, code by code, word by
# word.
#   exit_codes_agree.sh TOOL README [MAN_DIR]
set -uo pipefail
tool=$1 readme=$2 man_dir=${3:-}
failures=0

# Each source as lines "CODE meaning", the meaning's words joined by single spaces.
from_help() {
    "$@" | awk '
        /^Exit status, the same for every command:$/ { on = 1; next }
        /^Messages go to standard error\.$/ { on = 0 }
        on && /^  [0-9]  / { if (entry != "") print entry; entry = $0; next }
        on && /^     / { entry = entry " " $0 }
        END { if (entry != "") print entry }' | tr -s ' ' | sed 's/^ //'
}

from_readme() {
    awk '
        /^\| code \| meaning \|$/ { on = 1; next }
        on && /^\|---/ { next }
        on && /^\| [0-9] \|/ { print; next }
        on { exit }' "$1" | sed -E 's/^\| ([0-9]) \| (.*) \|$/\1 \2/' | tr -s ' '
}

from_man_page() {
    awk '
        /^\.SH "EXIT STATUS"$/ { on = 1; next }
        on && /^\.SH/ { on = 0 }
        on && /^\.TP$/ { if (entry != "") print entry; entry = ""; code = 1; next }
        on && /^\.PP$/ { if (entry != "") print entry; entry = ""; on = 0; next }
        on && code { entry = $0; code = 0; next }
        on && entry != "" { entry = entry " " $0 }
        END { if (entry != "") print entry }' "$1" | sed 's/\\-/-/g' | tr -s ' '
}

help_table=$(from_help "$tool" --help)
count=$(wc -l <<<"$help_table")
if [ "$count" -ne 5 ] || [ "$(cut -d' ' -f1 <<<"$help_table" | tr -d '\n')" != 01234 ]; then
    echo "FAILED: zelk --help shows no table of the codes 0 to 4:" >&2
    echo "$help_table" >&2
    exit 1
fi

# agree NAME TABLE: TABLE must be the table of --help.
agree() {
    if [ "$2" != "$help_table" ]; then
        echo "FAILED: $1 does not say what zelk --help says:" >&2
        diff <(echo "$help_table") <(echo "$2") | sed 's/^/    /' >&2
        failures=$((failures + 1))
    else
        echo "$1: codes 0 to 4 as --help shows them"
    fi
}

for command in boards read watch doctor; do
    agree "zelk $command --help" "$(from_help "$tool" "$command" --help)"
done
agree "$readme" "$(from_readme "$readme")"
if [ -n "$man_dir" ]; then
    for page in zelk zelk-boards zelk-read zelk-watch zelk-doctor; do
        if [ ! -f "$man_dir/$page.1" ]; then
            echo "FAILED: no manual page $man_dir/$page.1" >&2
            failures=$((failures + 1))
            continue
        fi
        agree "$page(1)" "$(from_man_page "$man_dir/$page.1")"
    done
fi
[ "$failures" -eq 0 ] || exit 1
