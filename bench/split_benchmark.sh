#!/usr/bin/env bash
# Times the splitter side by side with the floor of its job, on ext4 and on tmpfs, for two
# generated collections of about 1 GB: shape a (realistic lines of about 50 bytes, a few of
# 30,000, about 5,000 members) and shape b (about 100,000 members of 5 to 15 KB). The contenders,
# run in turn and in a rotating order within each round:
#   cat       cat collection > copy
#   floor     bench/split_floor.c: the same split with 4 MiB reads and writev from the input buffer
#   mawk      an awk program that does the same split
#   quarneld  the splitter
# Fresh output (the output folder emptied and synced before each run) and overwrite (the members
# of the previous run still there) are measured apart. The floor's members are compared with the
# splitter's by diff -r. Reports min and median wall time, median user and system time,
# voluntary context switches and peak memory, and the ratios quarneld/floor, quarneld/cat and
# mawk/quarneld of the medians.
#
# Usage (from anywhere; build first with cmake --build build):
#   bench/split_benchmark.sh [--quick] [--runs N] [--shapes "a b"] [--file-systems "ext4 tmpfs"]
#                            [--cases "fresh overwrite"] [--programs "cat floor mawk quarneld"]
#   --quick   collections of 64 MB and one run: a smoke test of the benchmark itself
# Environment: QUARNELD, SPLIT_FLOOR (the binaries), EXT4_DIR (default /var/tmp), TMPFS_DIR
# (default /dev/shm), EXT2_DIR (no default: a file system without fallocate, see
# bench/on_ext2.sh), BENCH_CACHE (where generated collections are kept between invocations).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
megabytes=1024
shapes="a b"
file_systems="ext4 tmpfs"
cases="fresh overwrite"
programs="cat floor mawk quarneld"
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) megabytes=64; runs=1 ;;
        --runs) runs=$2; shift ;;
        --shapes) shapes=$2; shift ;;
        --file-systems) file_systems=$2; shift ;;
        --cases) cases=$2; shift ;;
        --programs) programs=$2; shift ;;
        *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
    esac
    shift
done

quarneld=$(realpath "${QUARNELD:-build/quarneld}")
split_floor=$(realpath "${SPLIT_FLOOR:-build/bench/split_floor}")
for binary in "$quarneld" "$split_floor"; do
    [ -x "$binary" ] || { echo "build first: cmake --build build ($binary is missing)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "needs GNU time (Debian package time)" >&2; exit 1; }
command -v mawk > /dev/null || { echo "needs mawk" >&2; exit 1; }

cache=${BENCH_CACHE:-/var/tmp/split-bench-collections}
mkdir -p "$cache"

# The collection of a shape at the chosen size, generated once and kept in the cache.
collection() {
    local shape=$1 file="$cache/shape-$1-$megabytes.BATFILES"
    if [ ! -s "$file" ]; then
        echo "generating shape $shape ($megabytes MB) ..." >&2
        case "$shape" in
            a) mawk -v megabytes="$megabytes" -v members=$((megabytes * 5000 / 1024)) \
                   -f bench/make_collection.awk > "$file.part" ;;
            b) mawk -v members=$((megabytes * 100000 / 1024)) -v member_min_kb=5 -v member_max_kb=15 \
                   -f bench/make_collection.awk > "$file.part" ;;
            *) echo "unknown shape $shape" >&2; exit 2 ;;
        esac
        mv "$file.part" "$file"
    fi
    echo "$file"
}

folder_of() {
    case "$1" in
        ext4) echo "${EXT4_DIR:-/var/tmp}" ;;
        tmpfs) echo "${TMPFS_DIR:-/dev/shm}" ;;
        ext2) echo "${EXT2_DIR:?ext2 needs EXT2_DIR, a directory on an ext2 file system (bench/on_ext2.sh makes one)}" ;;
        *) echo "unknown file system $1" >&2; exit 2 ;;
    esac
}

awk_program='
{ sub(/\r$/, "") }
toupper(substr($0, 1, 6)) == "START " { if (out != "") close(out); out = dir "/" toupper(substr($0, 7)); printf "" > out; n++; next }
toupper(substr($0, 1, 4)) == "END " { if (out != "") close(out); out = ""; next }
out != "" { printf "%s\r\n", $0 > out }
END { print n " batch files" }'

results=$(mktemp "${TMPDIR:-/tmp}/split-bench-results-XXXXXX")
work=""
cleanup() { [ -n "$work" ] && rm -rf "$work"; rm -f "$results"; }
trap cleanup EXIT

# Where each contender writes: the output folder that is emptied for a fresh run.
output_of() {
    case "$1" in
        cat) echo "$work/out/cat" ;;
        floor) echo "$work/out/floor/BATCH" ;;
        mawk) echo "$work/out/mawk" ;;
        quarneld) echo "$work/out/quarneld/BATCH" ;;
    esac
}

# Runs one contender once under GNU time and appends its figures to the results.
run_one() {
    local fs=$1 shape=$2 case=$3 program=$4 run=$5 output
    output=$(output_of "$program")
    if [ "$case" = fresh ] || [ ! -d "$output" ]; then
        rm -rf "$output"
        mkdir -p "$output"
    fi
    sync
    local timing="$work/time"
    case "$program" in
        cat) /usr/bin/time -f '%e %U %S %w %M' -o "$timing" \
                 sh -c 'exec cat "$0" > "$1"' "$work/c/BATFILES" "$output/copy" ;;
        floor) /usr/bin/time -f '%e %U %S %w %M' -o "$timing" \
                   "$split_floor" "$work/c/BATFILES" "$output" > /dev/null ;;
        mawk) /usr/bin/time -f '%e %U %S %w %M' -o "$timing" \
                  mawk -v dir="$output" "$awk_program" "$work/c/BATFILES" > /dev/null ;;
        quarneld) DOS_DRIVE_C="$work/c" DOS_DRIVE_D="$work/out/quarneld" \
                      /usr/bin/time -f '%e %U %S %w %M' -o "$timing" "$quarneld" > "$work/summary" ;;
    esac
    echo "$fs $shape $case $program $run $(tail -n 1 "$timing")" >> "$results"
}

# The floor's members must be the splitter's, byte for byte.
check_outputs() {
    local fs=$1 shape=$2 case=$3
    if [ -d "$(output_of floor)" ] && [ -d "$(output_of quarneld)" ]; then
        if diff -r "$(output_of floor)" "$(output_of quarneld)" > /dev/null; then
            echo "  $fs $shape $case: floor and quarneld wrote the same $(ls "$(output_of floor)" | wc -l) members"
        else
            echo "  $fs $shape $case: FLOOR AND QUARNELD DIFFER (diff -r $(output_of floor) $(output_of quarneld))" >&2
            exit 1
        fi
    fi
}

for shape in $shapes; do collection "$shape" > /dev/null; done
echo "runs: $runs; shapes: $shapes; file systems: $file_systems; cases: $cases"
echo "note: wall time is noisy on a shared machine; medians of interleaved runs are reported"
for fs in $file_systems; do
    base=$(folder_of "$fs")
    echo "$fs: $base is $(stat -f -c %T "$base")"
    for shape in $shapes; do
        work=$(mktemp -d "$base/split-bench-XXXXXX")
        mkdir -p "$work/c" "$work/out"
        cp "$(collection "$shape")" "$work/c/BATFILES"
        cat "$work/c/BATFILES" > /dev/null  # into the page cache, so every contender reads memory
        for case in $cases; do
            read -r -a order <<< "$programs"
            for run in $(seq 1 "$runs"); do
                for program in "${order[@]}"; do
                    run_one "$fs" "$shape" "$case" "$program" "$run"
                done
                order=("${order[@]:1}" "${order[0]}")  # the next round starts with the next one
            done
            check_outputs "$fs" "$shape" "$case"
        done
        rm -rf "$work"
        work=""
    done
done

echo
awk -v programs="$programs" '
function median(list,   n, values, i, j, t) {
    n = split(list, values, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && values[j - 1] + 0 > values[j] + 0; j--) {
        t = values[j]; values[j] = values[j - 1]; values[j - 1] = t
    }
    return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
}
function minimum(list,   n, values, i, m) {
    n = split(list, values, " "); m = values[1]
    for (i = 2; i <= n; i++) if (values[i] + 0 < m + 0) m = values[i]
    return m
}
function ratio(a, b) { return (a == "" || b == "" || b + 0 == 0) ? "-" : sprintf("%.2f", a / b) }
{
    key = $1 " " $2 " " $3
    if (!(key in seen)) { seen[key] = 1; keys[++key_count] = key }
    k = key " " $4
    wall[k] = wall[k] " " $6; user[k] = user[k] " " $7; sys[k] = sys[k] " " $8
    switches[k] = switches[k] " " $9; memory[k] = memory[k] " " $10
}
END {
    n = split(programs, names, " ")
    print "| fs | shape | case | program | wall min | wall median | user | sys | vol. cs | peak KB |"
    print "|---|---|---|---|---|---|---|---|---|---|"
    for (i = 1; i <= key_count; i++) {
        split(keys[i], part, " ")
        for (j = 1; j <= n; j++) {
            k = keys[i] " " names[j]
            if (!(k in wall)) continue
            printf "| %s | %s | %s | %s | %.2f | %.2f | %.2f | %.2f | %d | %d |\n", part[1], part[2], part[3], names[j],
                minimum(wall[k]), median(wall[k]), median(user[k]), median(sys[k]), median(switches[k]), median(memory[k])
        }
    }
    print ""
    print "| fs | shape | case | quarneld/floor | quarneld/cat | mawk/quarneld |"
    print "|---|---|---|---|---|---|"
    for (i = 1; i <= key_count; i++) {
        split(keys[i], part, " ")
        q = keys[i] " quarneld"; f = keys[i] " floor"; c = keys[i] " cat"; m = keys[i] " mawk"
        mq = (q in wall) ? median(wall[q]) : ""
        printf "| %s | %s | %s | %s | %s | %s |\n", part[1], part[2], part[3],
            ratio(mq, (f in wall) ? median(wall[f]) : ""), ratio(mq, (c in wall) ? median(wall[c]) : ""),
            ratio((m in wall) ? median(wall[m]) : "", mq)
    }
}' "$results"
