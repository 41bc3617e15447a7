#!/usr/bin/env bash
# Times new members written into crowded folders, whose entries are named in lower case, so that
# the case-blind look-up must search them:
#   empty    the members into an empty D:\BATCH\
#   crowded  the members into a D:\BATCH\ that already holds the entries (goal: at most 5 times
#            the empty folder)
#   K sub    the members written round-robin into K subfolders of D:\BATCH\ (S1 to SK), each of
#            which holds the entries, for K = 1 and each count of --subfolders (goal: at most 2
#            times the one subfolder)
# Each case is the best of its runs; the members of the previous run are removed before the next
# one and the entries are kept. Prints the seconds, quarneld's peak memory and the ratios.
#
# Usage (from anywhere; build first with cmake --build build):
#   bench/crowded_folder_benchmark.sh [--members N] [--entries N] [--subfolders "17 100"]
#       [--runs N]
#   --members N      new members in each case (default 2000)
#   --entries N      lower-case entries in each crowded folder (default 5000)
#   --subfolders L   the counts of crowded subfolders compared with one (default "17 100")
#   --runs N         runs of each case, of which the best counts (default 3)
#   --help           this text
# Environment: QUARNELD (the binary), TMPDIR (where the folders are made, default /var/tmp).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
bad_usage() {
    echo "crowded_folder_benchmark.sh: $1" >&2
    usage >&2
    exit 2
}
check_number() {
    [[ $2 =~ ^[1-9][0-9]*$ ]] || bad_usage "$1 needs a whole number above 0, not '$2'"
}

members=2000
entries=5000
subfolders="17 100"
runs=3
while [ $# -gt 0 ]; do
    case "$1" in
        --help | -h) usage; exit 0 ;;
        --members | --entries | --subfolders | --runs) [ $# -ge 2 ] || bad_usage "$1 needs a value" ;;
        *) bad_usage "unknown argument '$1'" ;;
    esac
    case "$1" in
        --members) check_number "$1" "$2"; members=$2 ;;
        --entries) check_number "$1" "$2"; entries=$2 ;;
        --subfolders)
            [ -n "${2// /}" ] || bad_usage "--subfolders needs at least one count"
            for count in $2; do check_number "$1" "$count"; done
            subfolders=$2 ;;
        --runs) check_number "$1" "$2"; runs=$2 ;;
    esac
    shift 2
done

quarneld=$(realpath "${QUARNELD:-build/quarneld}")
[ -x "$quarneld" ] || { echo "build the splitter first: cmake --build build" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time (Debian package time)" >&2; exit 1; }
command -v mawk > /dev/null || { echo "needs mawk" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/crowded-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c"

# Writes the collection of new members: into D:\BATCH\ itself for 0 subfolders, else round-robin
# into S1 to S<count>.
write_collection() {
    mawk -v members="$members" -v count="$1" 'BEGIN {
        for (i = 0; i < members; i++) {
            folder = count == 0 ? "" : "S" (i % count + 1) "\\"
            printf "START %snew%d.bat\r\nECHO %d\r\nEND \r\n", folder, i, i
        }
    }' > "$work/c/BATFILES"
}

# Makes D:\BATCH\ anew: empty, crowded itself, or with the given number of crowded subfolders.
make_folders() {
    local kind=$1 count=$2 k
    rm -rf "$work/d"
    mkdir -p "$work/d/BATCH"
    case "$kind" in
        crowded) (cd "$work/d/BATCH" && seq -f "old%g.txt" 1 "$entries" | xargs touch) ;;
        sub) for k in $(seq 1 "$count"); do
                 mkdir "$work/d/BATCH/S$k"
                 (cd "$work/d/BATCH/S$k" && seq -f "old%g.txt" 1 "$entries" | xargs touch)
             done ;;
    esac
}

# Runs the splitter once, after removing the members of the run before; its seconds and peak
# memory in KB are then in $work/time.
run_once() {
    find "$work/d/BATCH" -name 'NEW*.BAT' -delete
    sync
    local start end
    start=$(date +%s%N)
    DOS_DRIVE_C="$work/c" DOS_DRIVE_D="$work/d" /usr/bin/time -f '%M' -o "$work/memory" \
        "$quarneld" < /dev/null > "$work/summary"
    end=$(date +%s%N)
    grep -q "^ $members batch files in" "$work/summary" ||
        { echo "quarneld failed: $(cat "$work/summary")" >&2; exit 1; }
    echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", (e - s) / 1e9 }') $(tail -n 1 "$work/memory")" > "$work/time"
}

# Sets best_s to the best seconds and peak_kb to the highest peak memory of the runs of a case.
best() {
    local s kb
    best_s=""
    peak_kb=0
    for _ in $(seq 1 "$runs"); do
        run_once
        read -r s kb < "$work/time"
        if [ -z "$best_s" ] || awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then best_s=$s; fi
        if [ "$kb" -gt "$peak_kb" ]; then peak_kb=$kb; fi
    done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "$members members, $entries entries in each crowded folder, best of $runs runs; $(findmnt -no FSTYPE -T "$work" 2> /dev/null || stat -f -c %T "$work") in $work"
echo "note: wall time is noisy on a shared machine"
write_collection 0
make_folders empty 0
best
empty_s=$best_s empty_kb=$peak_kb
make_folders crowded 0
best
crowded_s=$best_s crowded_kb=$peak_kb
printf '%-44s %6s s  %6s KB\n' "into an empty folder:" "$empty_s" "$empty_kb"
printf '%-44s %6s s  %6s KB\n' "into a folder of $entries entries:" "$crowded_s" "$crowded_kb"
echo "crowded / empty: $(ratio "$crowded_s" "$empty_s")  (goal at most 5)"

declare -A sub_s
for count in 1 $subfolders; do
    [ -n "${sub_s[$count]:-}" ] && continue
    write_collection "$count"
    make_folders sub "$count"
    best
    sub_s[$count]=$best_s
    printf '%-44s %6s s  %6s KB\n' "round-robin into $count crowded subfolders:" "$best_s" "$peak_kb"
done
make_folders empty 0
for count in $subfolders; do
    [ "$count" = 1 ] && continue
    echo "$count subfolders / 1: $(ratio "${sub_s[$count]}" "${sub_s[1]}")  (goal at most 2)"
done
