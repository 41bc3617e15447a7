#!/usr/bin/env bash
# Times the splitter side by side with the floor of its job and with peers, on ext4, tmpfs and a
# loop-mounted ext2 image (a file system without fallocate), for two generated collections:
# shape a (realistic lines of about 50 bytes, a few of 30,000, about 5,000 members a GB) and
# shape b (about 100,000 members a GB of 5 to 15 KB). The contenders, run in turn and in a
# rotating order within each round:
#   cat         cat collection > copy
#   floor       bench/split_floor.c: the same split with 4 MiB reads and writev from the input
#               buffer into open(O_CREAT|O_TRUNC) files: three host calls a member
#   fair_floor  the floor plus only the host calls DOS's rules force for each member (a folder
#               check, a create beneath the folder without links or FIFO waits, the file's type,
#               link count and write bit, the lock, a cut only when the file is not empty)
#   mawk        bench/split_peer.awk, the same split in awk
#   perl        bench/split_peer.pl, the same split in Perl
#   quarneld    the splitter
# Fresh output (the output folder emptied and synced before each run) and overwrite (the members
# of the previous run still there) are measured apart. Before the timing, mawk and Perl must
# write exactly quarneld's members for small collections of every line and name rule; after each
# case every contender's members are compared with the floor's by diff -r. Reports min and median
# wall time, median user and system time, voluntary context switches and peak memory, the ratios
# of the medians, and quarneld's peak memory against its goal (8 MB).
#
# Usage (from anywhere; build first with cmake --build build):
#   bench/split_benchmark.sh [--quick] [--runs N] [--megabytes N] [--shapes "a b"]
#       [--file-systems "ext4 tmpfs ext2"] [--cases "fresh overwrite"]
#       [--programs "cat floor fair_floor mawk perl quarneld"]
#   --quick         collections of 64 MB and one run: a smoke test of the benchmark itself
#   --runs N        runs of each contender in each case (default 5)
#   --megabytes N   the size of each collection (default 1024)
#   --file-systems  any of ext4 (EXT4_DIR, default /var/tmp), tmpfs (TMPFS_DIR, default /dev/shm)
#                   and ext2 (an image made in EXT2_IMAGE_DIR, default /var/tmp, and mounted by
#                   this script in a temporary folder; needs root and a loop device, else it is
#                   skipped with the reason); default "ext4 tmpfs"
#   --help          this text
# Environment: QUARNELD, SPLIT_FLOOR, SPLIT_FAIR_FLOOR (the binaries), EXT4_DIR, TMPFS_DIR,
# EXT2_IMAGE_DIR, BENCH_CACHE (where generated collections are kept between invocations).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
bad_usage() {
    echo "split_benchmark.sh: $1" >&2
    usage >&2
    exit 2
}
# Checks that every word of a list is one of the allowed words.
check_words() {
    local option=$1 list=$2 allowed=$3 word
    [ -n "${list// /}" ] || bad_usage "$option needs at least one of: $allowed"
    for word in $list; do
        case " $allowed " in
            *" $word "*) ;;
            *) bad_usage "$option: unknown '$word' (one of: $allowed)" ;;
        esac
    done
}
check_number() {
    [[ $2 =~ ^[1-9][0-9]*$ ]] || bad_usage "$1 needs a whole number above 0, not '$2'"
}

all_programs="cat floor fair_floor mawk perl quarneld"
runs=5
megabytes=1024
shapes="a b"
file_systems="ext4 tmpfs"
cases="fresh overwrite"
programs=$all_programs
while [ $# -gt 0 ]; do
    case "$1" in
        --help | -h) usage; exit 0 ;;
        --quick) megabytes=64; runs=1; shift; continue ;;
        --runs | --megabytes | --shapes | --file-systems | --cases | --programs)
            [ $# -ge 2 ] || bad_usage "$1 needs a value" ;;
        *) bad_usage "unknown argument '$1'" ;;
    esac
    case "$1" in
        --runs) check_number "$1" "$2"; runs=$2 ;;
        --megabytes) check_number "$1" "$2"; megabytes=$2 ;;
        --shapes) check_words "$1" "$2" "a b"; shapes=$2 ;;
        --file-systems) check_words "$1" "$2" "ext4 tmpfs ext2"; file_systems=$2 ;;
        --cases) check_words "$1" "$2" "fresh overwrite"; cases=$2 ;;
        --programs) check_words "$1" "$2" "$all_programs"; programs=$2 ;;
    esac
    shift 2
done

uses() { case " $programs " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }

quarneld=$(realpath "${QUARNELD:-build/quarneld}")
split_floor=$(realpath "${SPLIT_FLOOR:-build/bench/split_floor}")
split_fair_floor=$(realpath "${SPLIT_FAIR_FLOOR:-build/bench/split_fair_floor}")
for binary in "$quarneld" "$split_floor" "$split_fair_floor"; do
    [ -x "$binary" ] || { echo "build first: cmake --build build ($binary is missing)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "needs GNU time (Debian package time)" >&2; exit 1; }
command -v mawk > /dev/null || { echo "needs mawk" >&2; exit 1; }
if uses perl; then command -v perl > /dev/null || { echo "needs perl" >&2; exit 1; }; fi
awk_peer=$(realpath bench/split_peer.awk)
perl_peer=$(realpath bench/split_peer.pl)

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
        esac
        mv "$file.part" "$file"
    fi
    echo "$file"
}

results=$(mktemp "${TMPDIR:-/tmp}/split-bench-results-XXXXXX")
work=""
ext2_mount=""
ext2_image=""
cleanup() {
    [ -n "$work" ] && rm -rf "$work"
    if [ -n "$ext2_mount" ]; then umount "$ext2_mount" 2> /dev/null || true; rmdir "$ext2_mount" 2> /dev/null || true; fi
    [ -n "$ext2_image" ] && rm -f "$ext2_image"
    rm -f "$results"
}
trap cleanup EXIT

# Makes and mounts an ext2 image big enough for the collection and every contender's output in
# ext2_mount; leaves ext2_mount empty and says why on standard error where it cannot.
mount_ext2() {
    local program_count size_mb error
    if [ "$(id -u)" != 0 ]; then echo "ext2 skipped: mounting an image needs root" >&2; return 0; fi
    if ! command -v mkfs.ext2 > /dev/null; then echo "ext2 skipped: needs mkfs.ext2 (e2fsprogs)" >&2; return 0; fi
    program_count=$(wc -w <<< "$programs")
    size_mb=$(( megabytes * (program_count + 2) + 256 ))
    ext2_image=$(mktemp "${EXT2_IMAGE_DIR:-/var/tmp}/split-bench-ext2-XXXXXX")
    if ! truncate -s "${size_mb}M" "$ext2_image" || ! mkfs.ext2 -q -F -b 4096 -i 4096 "$ext2_image" > /dev/null 2>&1; then
        echo "ext2 skipped: could not make a ${size_mb} MB image in ${EXT2_IMAGE_DIR:-/var/tmp}" >&2
        rm -f "$ext2_image"; ext2_image=""
        return 0
    fi
    ext2_mount=$(mktemp -d "${TMPDIR:-/tmp}/split-bench-ext2-XXXXXX")
    if ! error=$(mount -o loop "$ext2_image" "$ext2_mount" 2>&1); then
        echo "ext2 skipped: mount -o loop failed: $error" >&2
        rmdir "$ext2_mount"; ext2_mount=""
        rm -f "$ext2_image"; ext2_image=""
    fi
}

unmount_ext2() {
    if [ -n "$ext2_mount" ]; then umount "$ext2_mount" && rmdir "$ext2_mount"; ext2_mount=""; fi
    if [ -n "$ext2_image" ]; then rm -f "$ext2_image"; ext2_image=""; fi
}


# Where each contender writes: the output folder that is emptied for a fresh run.
output_of() {
    case "$1" in
        cat) echo "$work/out/cat" ;;
        quarneld) echo "$work/out/quarneld/BATCH" ;;
        *) echo "$work/out/$1" ;;
    esac
}

# Runs one program on a collection into an output folder, under the given command prefix.
run_program() {
    local program=$1 collection=$2 output=$3
    shift 3
    case "$program" in
        cat) "$@" sh -c 'exec cat "$0" > "$1"' "$collection" "$output/copy" ;;
        floor) "$@" "$split_floor" "$collection" "$output" > /dev/null ;;
        fair_floor) "$@" "$split_fair_floor" "$collection" "$output" > /dev/null ;;
        mawk) LC_ALL=C "$@" mawk -v dir="$output" -f "$awk_peer" "$collection" > /dev/null ;;
        perl) "$@" perl "$perl_peer" "$collection" "$output" > /dev/null ;;
        quarneld) DOS_DRIVE_C="$(dirname "$collection")" DOS_DRIVE_D="$(dirname "$output")" \
                      "$@" "$quarneld" < /dev/null > "$work/summary" ;;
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
    run_program "$program" "$work/c/BATFILES" "$output" /usr/bin/time -f '%e %U %S %w %M' -o "$timing"
    echo "$fs $shape $case $program $run $(tail -n 1 "$timing")" >> "$results"
}

# Every contender's members must be the floor's (quarneld's where the floor is not run), byte
# for byte.
check_outputs() {
    local fs=$1 shape=$2 case=$3 reference program same=""
    reference=$(uses floor && echo floor || echo quarneld)
    for program in $programs; do
        [ "$program" = cat ] || [ "$program" = "$reference" ] && continue
        if diff -r "$(output_of "$reference")" "$(output_of "$program")" > /dev/null; then
            same+=" $program"
        else
            echo "  $fs $shape $case: $program AND $reference DIFFER (diff -r $(output_of "$reference") $(output_of "$program"))" >&2
            exit 1
        fi
    done
    [ -z "$same" ] || echo "  $fs $shape $case:$same wrote the same $(ls "$(output_of "$reference")" | wc -l) members as $reference"
}

# Small collections that hold every line and name rule the peers follow: CR LF and lone CR ends,
# LFs and a CR after them inside a line, NUL, START and END in any case with and without the
# blank, names in lower case, of more than eight characters, with long extensions and blanks,
# the same name twice, the NUL device, the last line without a line end, and the end at 1Ah.
write_edge_collections() {
    local folder=$1 common
    common='text before the first member\r\nSTART a.bat\r\nline one\r\nline\ntwo holds an LF\r\n'
    common+='line\n\rthree holds LF CR\r\nline\n\n\r\nfour\r\nlone CR\rNUL\0dropped\r\n\r\nend of A\r\n'
    common+='dropped between members\r\nstart LongerName\r\n\x80\xff high bytes\r\nEND\r\nEND\tstays\r\n'
    common+='START\r\nStArT  lead.bat\r\nx\rSTART abcdefgh.ijklm\r\ny\r\nSTART x .b a \r\nz\r\n'
    common+='ST\0ART dot.\r\nSTART up.bat\r\nsecond UP.BAT only\r\nstart UP.BAT\r\nthird\r\n'
    common+='START NUL\r\ninto nothing\r\nSTART m{1}~!.$$$\r\nEnd \r\nSTART e.bat\r\nEND x\r\n'
    common+='START last.bat\r\n'
    mkdir -p "$folder/1" "$folder/2" "$folder/3" "$folder/4"
    printf "${common}the last line has no line end" > "$folder/1/BATFILES"
    printf "${common}the last line ends in LF CR\n\r\x1aSTART after.bat\r\nnever read\r\n" > "$folder/2/BATFILES"
    printf "${common}a line, then an empty one\r\n\r\n" > "$folder/3/BATFILES"
    printf "${common}the last line ends in LF\n" > "$folder/4/BATFILES"
}

check_peers_on_edge_cases() {
    local folder number program checked=""
    for program in mawk perl; do uses "$program" && checked+=" $program"; done
    [ -n "$checked" ] || return 0
    folder=$(mktemp -d "${TMPDIR:-/tmp}/split-bench-edges-XXXXXX")
    work=$folder
    write_edge_collections "$folder"
    for number in 1 2 3 4; do
        mkdir -p "$folder/$number/out/quarneld/BATCH"
        run_program quarneld "$folder/$number/BATFILES" "$folder/$number/out/quarneld/BATCH" env
        for program in $checked; do
            mkdir -p "$folder/$number/out/$program"
            run_program "$program" "$folder/$number/BATFILES" "$folder/$number/out/$program" env
            if ! diff -r "$folder/$number/out/quarneld/BATCH" "$folder/$number/out/$program" > /dev/null; then
                echo "$program does not write quarneld's members for edge collection $number:" >&2
                diff -r "$folder/$number/out/quarneld/BATCH" "$folder/$number/out/$program" >&2 || true
                exit 1
            fi
        done
    done
    echo "edge collections: quarneld's members written exactly by$checked"
    rm -rf "$folder"
    work=""
}

for shape in $shapes; do collection "$shape" > /dev/null; done
echo "runs: $runs; $megabytes MB; shapes: $shapes; file systems: $file_systems; cases: $cases; programs: $programs"
echo "note: wall time is noisy on a shared machine; medians of interleaved runs are reported"
check_peers_on_edge_cases
for fs in $file_systems; do
    case "$fs" in
        ext4) base=${EXT4_DIR:-/var/tmp} ;;
        tmpfs) base=${TMPFS_DIR:-/dev/shm} ;;
        ext2) mount_ext2; base=$ext2_mount; [ -n "$base" ] || continue ;;
    esac
    echo "$fs: $base is $(findmnt -no FSTYPE -T "$base" 2> /dev/null || stat -f -c %T "$base")"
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
    [ "$fs" = ext2 ] && unmount_ext2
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
function median_of(key, program) { return ((key " " program) in wall) ? median(wall[key " " program]) : "" }
{
    key = $1 " " $2 " " $3
    if (!(key in seen)) { seen[key] = 1; keys[++key_count] = key }
    k = key " " $4
    wall[k] = wall[k] " " $6; user[k] = user[k] " " $7; sys[k] = sys[k] " " $8
    switches[k] = switches[k] " " $9; memory[k] = memory[k] " " $10
    if ($4 == "quarneld" && $10 + 0 > peak + 0) peak = $10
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
    print "| fs | shape | case | quarneld/floor | quarneld/fair_floor | fair_floor/floor | quarneld/cat | mawk/quarneld | perl/quarneld |"
    print "|---|---|---|---|---|---|---|---|---|"
    for (i = 1; i <= key_count; i++) {
        split(keys[i], part, " ")
        q = median_of(keys[i], "quarneld"); f = median_of(keys[i], "floor"); ff = median_of(keys[i], "fair_floor")
        printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", part[1], part[2], part[3], ratio(q, f), ratio(q, ff),
            ratio(ff, f), ratio(q, median_of(keys[i], "cat")), ratio(median_of(keys[i], "mawk"), q),
            ratio(median_of(keys[i], "perl"), q)
    }
    if (peak != "") {
        print ""
        printf "quarneld peak memory: %d KB at most (goal under 8 MB: %s)\n", peak, peak + 0 < 8192 ? "met" : "NOT MET"
    }
}' "$results"
