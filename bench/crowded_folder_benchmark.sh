#!/usr/bin/env bash
# Times 2,000 new members written into an empty D:\BATCH\ and into one that already holds 5,000
# entries named in lower case (which the case-blind look-up must search), best of three runs
# each, and prints the ratio (goal: at most 5). Usage: bench/crowded_folder_benchmark.sh
# [members] [entries]  (run from the repository).
set -euo pipefail
cd "$(dirname "$0")/.."
members=${1:-2000}
entries=${2:-5000}
quarneld=${QUARNELD:-build/quarneld}
[ -x "$quarneld" ] || { echo "build the splitter first: cmake --build build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/crowded-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c"
mawk -v members="$members" 'BEGIN { for (i = 0; i < members; i++) printf "START new%d.bat\r\nECHO %d\r\nEND \r\n", i, i }' \
    > "$work/c/BATFILES"

# Fills D:\BATCH\ with the given number of entries, runs the splitter and prints its seconds.
run_once() {
    rm -rf "$work/d"; mkdir -p "$work/d/BATCH"
    if [ "$1" -gt 0 ]; then (cd "$work/d/BATCH" && seq -f "old%g.txt" 1 "$1" | xargs touch); fi
    sync
    local start end
    start=$(date +%s.%N)
    DOS_DRIVE_C="$work/c" DOS_DRIVE_D="$work/d" "$quarneld" > /dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}

best() {
    local best_s="" s
    for _ in 1 2 3; do
        s=$(run_once "$1")
        if [ -z "$best_s" ] || awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then best_s=$s; fi
    done
    echo "$best_s"
}

empty_s=$(best 0)
crowded_s=$(best "$entries")
echo "$members members into an empty folder:            $empty_s s"
echo "$members members into a folder of $entries entries: $crowded_s s"
echo "crowded / empty: $(awk -v a="$crowded_s" -v b="$empty_s" 'BEGIN { printf "%.2f", a / b }')  (goal at most 5)"
