#!/usr/bin/env bash
# Splits a generated collection of about 1 GB and times it beside the floor (cat of the same
# file into a copy) and an awk program that does the same split. Reports MB/s, the ratios and
# peak memory. Usage: bench/split_benchmark.sh [megabytes] [members]  (run from the repository).
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-1024}
members=${2:-4000}
quarneld=${QUARNELD:-build/quarneld}
[ -x "$quarneld" ] || { echo "build the splitter first: cmake --build build" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "needs GNU time (Debian package time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/split-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c" "$work/d/BATCH" "$work/awk"

echo "generating a collection of about $megabytes MB with $members members ..."
mawk -v megabytes="$megabytes" -v members="$members" -f bench/make_collection.awk > "$work/c/BATFILES"
bytes=$(stat -c %s "$work/c/BATFILES")
mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
echo "collection: $mb MB"
cat "$work/c/BATFILES" > /dev/null  # into the page cache, so every contender reads from memory

# Runs a command, prints "seconds peak_kb".
measure() {
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null
    cat "$work/time"
}

best() {  # best of three runs of a command, as "seconds peak_kb"
    local best_s="" best_kb=""
    for _ in 1 2 3; do
        rm -rf "$work/d/BATCH" "$work/awk" "$work/copy"; mkdir -p "$work/d/BATCH" "$work/awk"; sync
        read -r s kb < <(measure "$@")
        if [ -z "$best_s" ] || awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then best_s=$s; best_kb=$kb; fi
    done
    echo "$best_s $best_kb"
}

read -r cat_s cat_kb < <(best sh -c "cat '$work/c/BATFILES' > '$work/copy'")
read -r q_s q_kb < <(best env DOS_DRIVE_C="$work/c" DOS_DRIVE_D="$work/d" "$quarneld")
count=$(ls "$work/d/BATCH" | wc -l)
awk_program='
{ sub(/\r$/, "") }
toupper(substr($0, 1, 6)) == "START " { if (out != "") close(out); out = dir "/" toupper(substr($0, 7)); printf "" > out; n++; next }
toupper(substr($0, 1, 4)) == "END " { if (out != "") close(out); out = ""; next }
out != "" { printf "%s\r\n", $0 > out }
END { print n " batch files" }'
read -r awk_s awk_kb < <(best mawk -v dir="$work/awk" "$awk_program" "$work/c/BATFILES")

rate() { awk -v b="$bytes" -v s="$1" 'BEGIN { if (s > 0) printf "%.0f", b / 1048576 / s; else print "inf" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }'; }

echo
printf '%-10s %8s %10s %12s\n' "" seconds "MB/s" "peak memory"
printf '%-10s %8s %10s %9s KB\n' cat "$cat_s" "$(rate "$cat_s")" "$cat_kb"
printf '%-10s %8s %10s %9s KB\n' quarneld "$q_s" "$(rate "$q_s")" "$q_kb"
printf '%-10s %8s %10s %9s KB\n' mawk "$awk_s" "$(rate "$awk_s")" "$awk_kb"
echo
echo "members written: $count"
echo "quarneld / cat:  $(ratio "$q_s" "$cat_s")  (goal at most 2, stretch 1.5)"
echo "mawk / quarneld: $(ratio "$awk_s" "$q_s")  (goal at least 5)"
echo "peak memory of quarneld: $q_kb KB (goal under 8192 KB)"
