# SPDX-License-Identifier: MIT
# The corpus must catch the library's two bounds going wrong. Each check copies the checkout,
# makes one change to the library (a mutation) and expects the corpus replay to diverge where
# the change shows:
#   - the count bound: a ready channel's count read in 17 pairs instead of 16
#     (seed-count-that-never-holds-still);
#   - the port bound: registers past port 0xFFFF accessed after all
#     (seed-windows-at-the-top-of-port-space).
# A replay that still passes means the corpus no longer guards that bound. Run from the
# checkout's root: bash fuzz/mutation_checks.sh [build options for cmake...];
# ZELK_MUTATION_REPORTS=1 prints the divergences found.
set -euo pipefail

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# mutation_caught <name> <file> <sed expression> <seed expected to diverge>
mutation_caught() {
    local name=$1 file=$2 change=$3 seed=$4
    local tree=$scratch/$name
    mkdir -p "$tree"
    # The checkout as it is, changes not yet committed included.
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' path; do [ -e "$path" ] && printf '%s\0' "$path"; done |
        xargs -0 cp --parents --no-dereference -t "$tree"
    sed -i "$change" "$tree/$file"
    if cmp -s "$file" "$tree/$file"; then
        echo "mutation check $name: the change to $file no longer applies" >&2
        return 1
    fi
    cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${@:5}" >/dev/null
    cmake --build "$tree/build" --target zelk_fuzz_replay >/dev/null
    local report=$tree/report.txt
    if "$tree/build/fuzz/zelk_fuzz_replay" fuzz/corpus >"$report" 2>&1; then
        echo "mutation check $name: NOT caught, the corpus replay passed" >&2
        return 1
    fi
    if ! grep -q "^fuzz/corpus/$seed:" "$report"; then
        echo "mutation check $name: the replay failed, but not on $seed:" >&2
        cat "$report" >&2
        return 1
    fi
    [ -n "${ZELK_MUTATION_REPORTS:-}" ] && cat "$report"
    echo "mutation check $name: caught by $(grep -c '^fuzz/corpus/.*:$' "$report") seed(s)," \
         "$seed among them; $(tail -n 1 "$report")"
}

mutation_caught count-bound src/channel/checked_channel.h \
    's/MAX_COUNT_ATTEMPTS = 16;/MAX_COUNT_ATTEMPTS = 17;/' \
    seed-count-that-never-holds-still "$@"
mutation_caught port-bound src/channel/register_access.h \
    's/port > HIGHEST_PORT/port > HIGHEST_PORT + 0x10000/g' \
    seed-windows-at-the-top-of-port-space "$@"
