#!/usr/bin/env bash
# Times 2,000 new members written into an empty D:\BATCH\ and into one that already holds 5,000
# entries named in lower case (which the case-blind look-up must search), best of three runs
# each, and prints the ratio (goal: at most 5). Then the same members written round-robin into
# 1, 16, 17 and 100 subfolders of D:\BATCH\ that each hold the entries, which the index must all
# keep (goal: 17 and 100 within 2 times of 1). Usage: bench/crowded_folder_benchmark.sh
# [members] [entries] [folder counts, default "1 16 17 100"]  (run from the repository).
set -euo pipefail
cd "$(dirname "$0")/.."
members=${1:-2000}
entries=${2:-5000}
folder_counts=${3:-1 16 17 100}
quarneld=${QUARNELD:-build/quarneld}
[ -x "$quarneld" ] || { echo "build the splitter first: cmake --build build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/crowded-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c0"
mawk -v members="$members" 'BEGIN { for (i = 0; i < members; i++) printf "START new%d.bat\r\nECHO %d\r\nEND \r\n", i, i }' \
    > "$work/c0/BATFILES"
for folders in $folder_counts; do
    mkdir -p "$work/c$folders"
    mawk -v members="$members" -v folders="$folders" 'BEGIN {
        for (i = 0; i < members; i++) printf "START sub%d\\new%d.bat\r\nECHO %d\r\nEND \r\n", i % folders, i, i }' \
        > "$work/c$folders/BATFILES"
done

# Fills D:\BATCH\ with the given number of entries (or each of the given number of subfolders
# of it), runs the splitter and prints its seconds.
run_once() {
    local folders=${2:-0}
    rm -rf "$work/d"; mkdir -p "$work/d/BATCH"
    if [ "$folders" -eq 0 ]; then
        if [ "$1" -gt 0 ]; then (cd "$work/d/BATCH" && seq -f "old%g.txt" 1 "$1" | xargs touch); fi
    else
        for ((f = 0; f < folders; f++)); do
            mkdir "$work/d/BATCH/sub$f"
            (cd "$work/d/BATCH/sub$f" && seq -f "old%g.txt" 1 "$1" | xargs touch)
        done
    fi
    sync
    local start end
    start=$(date +%s.%N)
    DOS_DRIVE_C="$work/c${folders}" DOS_DRIVE_D="$work/d" "$quarneld" > /dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}

best() {
    local best_s="" s
    for _ in 1 2 3; do
        s=$(run_once "$1" "${2:-0}")
        if [ -z "$best_s" ] || awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then best_s=$s; fi
    done
    echo "$best_s"
}

empty_s=$(best 0)
crowded_s=$(best "$entries")
echo "$members members into an empty folder:            $empty_s s"
echo "$members members into a folder of $entries entries: $crowded_s s"
echo "crowded / empty: $(awk -v a="$crowded_s" -v b="$empty_s" 'BEGIN { printf "%.2f", a / b }')  (goal at most 5)"
for folders in $folder_counts; do
    s=$(best "$entries" "$folders")
    [ "$folders" -eq 1 ] && one_s=$s
    echo "$members members round-robin into $folders folders of $entries entries: $s s" \
         "(times one folder: $(awk -v a="$s" -v b="${one_s:-$s}" 'BEGIN { printf "%.2f", a / b }'))"
done
