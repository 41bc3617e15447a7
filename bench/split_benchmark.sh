#!/usr/bin/env bash
# Measures the splitter against the floor of its job and against peers, on every file system it
# can mount, and prints one table. Two generated collections: shape a (realistic lines of about
# 50 bytes, a few of 30,000, about 5,000 members a GB) and shape b (about 100,000 members a GB of
# 5 to 15 KB). The contenders, run in turn and in a rotating order within each round:
#   floor       bench/split_floor.c built with the machine's widest instructions: the same split
#               with 4 MiB reads, lines found 64 bytes at a time, and writev of whole lines from
#               the input buffer into open(O_CREAT|O_TRUNC) files: three host calls a member
#   fair_floor  the floor plus only the host calls DOS's rules force for each member (a folder
#               check, a create beneath the folder without links or FIFO waits, the file's type,
#               link count and write bit, the lock, a cut only when the file is not empty)
#   mawk        bench/split_peer.awk, the same split in awk
#   perl        bench/split_peer.pl, the same split in Perl
#   quarneld    the splitter
#   cat         cat collection > copy (only when named in --programs)
#   other       another build of quarneld, QUARNELD_OTHER (only when named in --programs), to
#               compare two builds side by side
# File systems: tmpfs, and ext4, ext2, xfs, btrfs on loop images, and overlayfs (upper and lower
# on tmpfs), each mounted by this script in a private mount namespace (unshare -m), so nothing
# stays mounted and no other process sees them; one that cannot be made or mounted (not root, no
# mkfs, no loop device) is skipped with the reason. Fresh output (the output folder emptied and
# synced before each run) and overwrite (the members of the previous run still there) apart.
# Before the timing, mawk and Perl must write exactly quarneld's members for small collections of
# every line and name rule; after each case every contender's members are compared with the
# floor's by diff -r.
#
# Wall times on a shared machine are noisy: each case runs in interleaved rounds and the medians
# count. The counts that repeat exactly are measured too: host calls a member (strace, 200 and
# 400 small members on tmpfs, fresh and overwrite, and quarneld with its members in a subfolder)
# and instructions (callgrind on tmpfs, fresh, with the floors built with AVX2 at most, which
# valgrind runs). The table gives each contender's median wall time, the ratios to the floor and
# quarneld's against mawk and Perl, quarneld's peak memory, and whether each goal is met:
# quarneld within 1.3 times the floor on shape a and 1.5 on b, 5 times faster than mawk on a and
# faster than mawk and Perl on b, instructions within 1.5 times the floor on a and 1.8 on b,
# peak memory under 8 MB, at most 6 host calls for a new member and 5 on overwrite.
#
# Usage (as root for the file systems other than the ones under TMPDIR; build first with
# cmake --build build):
#   bench/split_benchmark.sh [--quick] [--runs N] [--megabytes "256 1024"] [--shapes "a b"]
#       [--file-systems "tmpfs ext4 ext2 xfs btrfs overlayfs"] [--cases "fresh overwrite"]
#       [--programs "floor fair_floor mawk perl quarneld"] [--parts "times calls instructions"]
#       [--instruction-megabytes N]
#   --quick         collections of 64 MB and 3 rounds
#   --runs N        rounds of each case (default 5)
#   --megabytes L   the sizes of the collections, in MB (default "256 1024")
#   --parts L       what is measured: wall times, host calls a member, instructions (default all)
#   --instruction-megabytes N   the size of the collections callgrind runs on (default 64)
#   --help          this text
# Environment: QUARNELD, QUARNELD_OTHER, SPLIT_FLOOR, SPLIT_FAIR_FLOOR, SPLIT_FLOOR_FOR_VALGRIND,
# SPLIT_FAIR_FLOOR_FOR_VALGRIND (the binaries), IMAGE_DIR (where the loop images are made,
# default /var/tmp), BENCH_CACHE (where generated collections are kept between invocations).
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

all_programs="cat floor fair_floor mawk perl quarneld other"
all_file_systems="tmpfs ext4 ext2 xfs btrfs overlayfs"
runs=5
sizes="256 1024"
shapes="a b"
file_systems=$all_file_systems
cases="fresh overwrite"
programs="floor fair_floor mawk perl quarneld"
parts="times calls instructions"
instruction_megabytes=64
arguments=("$@")
while [ $# -gt 0 ]; do
    case "$1" in
        --help | -h) usage; exit 0 ;;
        --quick) sizes=64; runs=3; shift; continue ;;
        --runs | --megabytes | --shapes | --file-systems | --cases | --programs | --parts | --instruction-megabytes)
            [ $# -ge 2 ] || bad_usage "$1 needs a value" ;;
        *) bad_usage "unknown argument '$1'" ;;
    esac
    case "$1" in
        --runs) check_number "$1" "$2"; runs=$2 ;;
        --megabytes)
            [ -n "${2// /}" ] || bad_usage "--megabytes needs at least one size"
            for size in $2; do check_number "$1" "$size"; done
            sizes=$2 ;;
        --shapes) check_words "$1" "$2" "a b"; shapes=$2 ;;
        --file-systems) check_words "$1" "$2" "$all_file_systems"; file_systems=$2 ;;
        --cases) check_words "$1" "$2" "fresh overwrite"; cases=$2 ;;
        --programs) check_words "$1" "$2" "$all_programs"; programs=$2 ;;
        --parts) check_words "$1" "$2" "times calls instructions"; parts=$2 ;;
        --instruction-megabytes) check_number "$1" "$2"; instruction_megabytes=$2 ;;
    esac
    shift 2
done

# As root, the rest runs in a mount namespace of its own, whose mounts end with it.
if [ "$(id -u)" = 0 ] && [ -z "${SPLIT_BENCH_NAMESPACE:-}" ] && command -v unshare > /dev/null &&
    unshare -m --propagation private true 2> /dev/null; then
    SPLIT_BENCH_NAMESPACE=1 exec unshare -m --propagation private "$0" "${arguments[@]}"
fi

uses() { case " $programs " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }
measures() { case " $parts " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }

quarneld=$(realpath "${QUARNELD:-build/quarneld}")
split_floor=$(realpath "${SPLIT_FLOOR:-build/bench/split_floor}")
split_fair_floor=$(realpath "${SPLIT_FAIR_FLOOR:-build/bench/split_fair_floor}")
floor_for_valgrind=$(realpath "${SPLIT_FLOOR_FOR_VALGRIND:-build/bench/split_floor_for_valgrind}")
fair_floor_for_valgrind=$(realpath "${SPLIT_FAIR_FLOOR_FOR_VALGRIND:-build/bench/split_fair_floor_for_valgrind}")
other=""
if uses other; then
    other=$(realpath "${QUARNELD_OTHER:-}" 2> /dev/null) && [ -x "$other" ] ||
        { echo "the contender other needs QUARNELD_OTHER, the binary of another build" >&2; exit 1; }
fi
for binary in "$quarneld" "$split_floor" "$split_fair_floor" "$floor_for_valgrind" "$fair_floor_for_valgrind"; do
    [ -x "$binary" ] || { echo "build first: cmake --build build ($binary is missing)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "needs GNU time (Debian package time)" >&2; exit 1; }
command -v mawk > /dev/null || { echo "needs mawk" >&2; exit 1; }
if uses perl; then command -v perl > /dev/null || { echo "needs perl" >&2; exit 1; }; fi
awk_peer=$(realpath bench/split_peer.awk)
perl_peer=$(realpath bench/split_peer.pl)

cache=${BENCH_CACHE:-/var/tmp/split-bench-collections}
image_dir=${IMAGE_DIR:-/var/tmp}
mkdir -p "$cache"

# The collection of a shape and size, generated once and kept in the cache.
collection() {
    local shape=$1 megabytes=$2 file="$cache/shape-$1-$2.BATFILES"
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
notes=$(mktemp "${TMPDIR:-/tmp}/split-bench-notes-XXXXXX")
work=""
mounts=()   # what this script mounted, the last first to unmount
images=()
cleanup() {
    [ -n "$work" ] && rm -rf "$work"
    unmount_all
    rm -f "$results" "$notes"
}
unmount_all() {
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2> /dev/null || umount -l "${mounts[i]}" 2> /dev/null || true
        rmdir "${mounts[i]}" 2> /dev/null || true
    done
    mounts=()
    for i in "${images[@]}"; do rm -f "$i"; done
    images=()
}
trap cleanup EXIT
# A run stopped by a signal cleans up as well: the EXIT trap runs only when the shell exits.
trap 'exit 1' INT TERM HUP
skip() { echo "$1 skipped: $2" | tee -a "$notes" >&2; }

# Mounts a file system of the kind on a fresh folder and sets mounted to the folder; says why and
# leaves mounted empty where it cannot. The room is in MB. Called in this shell, never in a
# command substitution, so that what it mounts and the image it makes are in the lists that
# unmount_all empties.
mounted=""
mount_file_system() {
    local fs=$1 room=$2 folder image error
    mounted=""
    if [ "$(id -u)" != 0 ] || [ -z "${SPLIT_BENCH_NAMESPACE:-}" ]; then
        skip "$fs" "mounting needs root and a private mount namespace (unshare -m)"
        return 0
    fi
    folder=$(mktemp -d "${TMPDIR:-/tmp}/split-bench-$fs-XXXXXX")
    case "$fs" in
        tmpfs | overlayfs)
            if ! error=$(mount -t tmpfs -o "size=${room}M" tmpfs "$folder" 2>&1); then
                skip "$fs" "mount -t tmpfs failed: $error"; rmdir "$folder"; return 0
            fi
            mounts+=("$folder")
            if [ "$fs" = overlayfs ]; then
                mkdir "$folder/lower" "$folder/upper" "$folder/work" "$folder/merged"
                if ! error=$(mount -t overlay overlay -o "lowerdir=$folder/lower,upperdir=$folder/upper,workdir=$folder/work" "$folder/merged" 2>&1); then
                    skip "$fs" "mount -t overlay failed: $error"; return 0
                fi
                mounts+=("$folder/merged")
                folder=$folder/merged
            fi ;;
        *)
            local mkfs=(mkfs."$fs")
            case "$fs" in
                ext4 | ext2) mkfs+=(-q -F -b 4096 -i 4096) ;;
                xfs) mkfs+=(-q -f) ;;
                btrfs) mkfs+=(-q -f) ;;
            esac
            if ! command -v "${mkfs[0]}" > /dev/null; then
                skip "$fs" "needs ${mkfs[0]} (scripts/packages.sh, the benchmarks' group)"; rmdir "$folder"; return 0
            fi
            image=$(mktemp "$image_dir/split-bench-$fs-XXXXXX.image")
            images+=("$image")
            if ! truncate -s "${room}M" "$image" || ! error=$("${mkfs[@]}" "$image" 2>&1); then
                skip "$fs" "could not make a $room MB image in $image_dir: $error"; rmdir "$folder"; return 0
            fi
            if ! error=$(mount -o loop "$image" "$folder" 2>&1); then
                skip "$fs" "mount -o loop failed: $error"; rmdir "$folder"; return 0
            fi
            mounts+=("$folder") ;;
    esac
    mounted=$folder
}

# Where each contender writes: the output folder that is emptied for a fresh run.
output_of() {
    case "$1" in
        cat) echo "$work/out/cat" ;;
        quarneld | other | quarneld_subfolder) echo "$work/out/$1/BATCH" ;;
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
        floor_for_valgrind) "$@" "$floor_for_valgrind" "$collection" "$output" > /dev/null ;;
        fair_floor_for_valgrind) "$@" "$fair_floor_for_valgrind" "$collection" "$output" > /dev/null ;;
        mawk) LC_ALL=C "$@" mawk -v dir="$output" -f "$awk_peer" "$collection" > /dev/null ;;
        perl) "$@" perl "$perl_peer" "$collection" "$output" > /dev/null ;;
        quarneld) DOS_DRIVE_C="$(dirname "$collection")" DOS_DRIVE_D="$(dirname "$output")" \
                      "$@" "$quarneld" < /dev/null > /dev/null ;;
        other) DOS_DRIVE_C="$(dirname "$collection")" DOS_DRIVE_D="$(dirname "$output")" \
                   "$@" "$other" < /dev/null > /dev/null ;;
    esac
}

# Empties a contender's output folder for a fresh run, or makes it.
prepare_output() {
    local case=$1 output=$2
    if [ "$case" = fresh ] || [ ! -d "$output" ]; then
        rm -rf "$output"
        mkdir -p "$output"
    fi
}

# Runs one contender once under GNU time and appends its figures to the results.
run_one() {
    local key=$1 case=$2 program=$3 output
    output=$(output_of "$program")
    prepare_output "$case" "$output"
    sync
    local start_ns end_ns
    start_ns=$(date +%s%N)
    run_program "$program" "$work/c/BATFILES" "$output" /usr/bin/time -f '%U %S %w %M' -o "$work/time"
    end_ns=$(date +%s%N)
    echo "times $key $program $(( (end_ns - start_ns) / 1000 ))e-6 $(tail -n 1 "$work/time")" >> "$results"
}

# Every contender's members must be the floor's (quarneld's where the floor is not run).
check_outputs() {
    local label=$1 reference program
    reference=$(uses floor && echo floor || echo quarneld)
    for program in $programs; do
        [ "$program" = cat ] || [ "$program" = "$reference" ] && continue
        if ! diff -r "$(output_of "$reference")" "$(output_of "$program")" > /dev/null; then
            echo "  $label: $program AND $reference DIFFER (diff -r $(output_of "$reference") $(output_of "$program"))" >&2
            exit 1
        fi
    done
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

# Times every case of one file system mounted at base.
time_file_system() {
    local fs=$1 base=$2 shape megabytes case run program order
    for megabytes in $sizes; do
        for shape in $shapes; do
            work=$(mktemp -d "$base/split-bench-XXXXXX")
            mkdir -p "$work/c" "$work/out"
            cp "$(collection "$shape" "$megabytes")" "$work/c/BATFILES"
            cat "$work/c/BATFILES" > /dev/null  # into the page cache, so every contender reads memory
            for case in $cases; do
                read -r -a order <<< "$programs"
                for run in $(seq 1 "$runs"); do
                    for program in "${order[@]}"; do
                        run_one "$fs $shape $megabytes $case" "$case" "$program"
                    done
                    order=("${order[@]:1}" "${order[0]}")  # the next round starts with the next one
                done
                check_outputs "$fs $shape $megabytes MB $case"
            done
            rm -rf "$work"
            work=""
        done
    done
}

# The host calls of one run, by name, from strace's summary (its fourth column is the count).
count_calls() {
    local program=$1 collection=$2 output=$3
    run_program "$program" "$collection" "$output" strace -f -c -o "$work/trace"
    awk '$NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" { print $NF, $4 }' "$work/trace"
}

# One counted run of a contender over the collection of the member count: fresh into an emptied
# folder, or over the members of a run just before. quarneld_subfolder is quarneld writing its
# members into D:\BATCH\SUB\.
count_case() {
    local program=$1 case=$2 members=$3 output=$work/out/$1/BATCH collection=$work/$3/BATFILES
    if [ "$program" = quarneld_subfolder ]; then
        program=quarneld
        collection=$work/sub$members/BATFILES
    fi
    rm -rf "$output"
    mkdir -p "$output/SUB"
    [ "$case" = fresh ] || count_calls "$program" "$collection" "$output" > /dev/null
    count_calls "$program" "$collection" "$output"
}

# Host calls a member: the calls of a run over 400 small members less those over 200, by name,
# divided by 200, so that the start and the end of a run do not count.
measure_calls() {
    local base=$1 members program case
    if ! command -v strace > /dev/null; then skip "host calls" "needs strace"; return 0; fi
    work=$(mktemp -d "$base/split-bench-calls-XXXXXX")
    for members in 200 400; do
        mkdir -p "$work/$members" "$work/sub$members"
        mawk -v members="$members" -v member_min_kb=1 -v member_max_kb=1 -f bench/make_collection.awk > "$work/$members/BATFILES"
        sed 's/^START M/START SUB\\M/' "$work/$members/BATFILES" > "$work/sub$members/BATFILES"
    done
    for program in floor fair_floor quarneld quarneld_subfolder ${other:+other}; do
        for case in fresh overwrite; do
            count_case "$program" "$case" 200 > "$work/calls.200"
            count_case "$program" "$case" 400 > "$work/calls.400"
            awk -v program="$program" -v case="$case" '
                FILENAME ~ /calls.200$/ { small[$1] += $2; names[$1] = 1; next }
                { large[$1] += $2; names[$1] = 1 }
                END {
                    for (name in names) {
                        d = (large[name] - small[name]) / 200
                        if (d >= 0.05) { total += d; detail = detail sprintf(" %s:%.2f", name, d) }
                    }
                    printf "calls %s %s %.2f%s\n", program, case, total, detail
                }' "$work/calls.200" "$work/calls.400" >> "$results"
        done
    done
    rm -rf "$work"
    work=""
}

# Instructions of one run (callgrind), and the content lines the floor wrote.
measure_instructions() {
    local base=$1 shape program output instructions lines
    if ! command -v valgrind > /dev/null; then skip "instructions" "needs valgrind"; return 0; fi
    for shape in $shapes; do
        work=$(mktemp -d "$base/split-bench-instructions-XXXXXX")
        mkdir -p "$work/c"
        cp "$(collection "$shape" "$instruction_megabytes")" "$work/c/BATFILES"
        for program in floor_for_valgrind fair_floor_for_valgrind quarneld; do
            output=$(output_of "$program")
            prepare_output fresh "$output"
            run_program "$program" "$work/c/BATFILES" "$output" valgrind --tool=callgrind -q \
                --callgrind-out-file="$work/callgrind.out" 2> "$work/valgrind.log"
            # A valgrind that does not know openat2 (437) answers it ENOSYS: quarneld then
            # resolves its paths the way kernels before 5.6 make it, and holds no folder.
            if [ "$program" = quarneld ] && grep -q 'unhandled .*syscall: 437$' "$work/valgrind.log" &&
                ! grep -qs 'openat2' "$notes"; then
                echo "instructions: this valgrind does not know openat2, so quarneld's count is that of its way for kernels without it (no held folder), more than a real run's" >> "$notes"
            fi
            instructions=$(awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.out")
            lines=$(cat "$(output_of floor_for_valgrind)"/* | wc -l)
            echo "instructions $shape $instruction_megabytes ${program%_for_valgrind} $instructions $lines" >> "$results"
        done
        rm -rf "$work"
        work=""
    done
}

largest=0
for megabytes in $sizes; do [ "$megabytes" -gt "$largest" ] && largest=$megabytes; done
if measures times; then
    for shape in $shapes; do for megabytes in $sizes; do collection "$shape" "$megabytes" > /dev/null; done; done
fi
echo "rounds: $runs; sizes: $sizes MB; shapes: $shapes; file systems: $file_systems; cases: $cases; programs: $programs; parts: $parts"
echo "quarneld $(git rev-parse --short HEAD 2> /dev/null || echo '?'); $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
measures times && check_peers_on_edge_cases
if measures calls || measures instructions; then
    mount_file_system tmpfs 2048
    base=$mounted
    if [ -n "$base" ]; then
        measures calls && measure_calls "$base"
        measures instructions && measure_instructions "$base"
    fi
    unmount_all
fi
if measures times; then
    programs_count=$(wc -w <<< "$programs")
    for fs in $file_systems; do
        room=$(( largest * (programs_count + 2) * 3 / 2 + 1024 ))
        mount_file_system "$fs" "$room"
        base=$mounted
        [ -n "$base" ] || continue
        echo "$fs: $(findmnt -no FSTYPE,OPTIONS -T "$base" 2> /dev/null | head -n 1)"
        time_file_system "$fs" "$base"
        unmount_all
    done
fi

echo
cat "$notes"
awk -v programs="$programs" -f bench/split_benchmark_table.awk "$results"
