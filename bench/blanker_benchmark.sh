#!/usr/bin/env bash
# Runs the blanker in a detached 80x25 tmux session with a 10-byte message and reports what it
# costs a real terminal and the machine: its CPU use and its wake-ups a second over a stretch of
# display cycles, the bytes it sends to the terminal per second, the size of its first paints,
# how late the clock's change comes after the half second at which its rounded second changes,
# whether the message entry wakes at all while it waits for a key, the wake-ups of the start-up
# pause,
# and the time from q to its end. Where tty-clock is installed (a clock that also sits on a
# terminal for hours), it runs the same way beside it, with seconds shown, for comparison.
# Goals: at most 1 wake-up a second and 0.05% of one core, at most 50 bytes a second, a first
# display under 2,300 bytes, the clock's change within 20 ms, and under 50 ms from q to the end.
#
# Usage (from anywhere; build first with cmake --build build):
#   bench/blanker_benchmark.sh [SECONDS]
#   SECONDS   how long the display cycles are measured (a whole number, default 30)
#   --help    this text
# Environment: FOSMIRTE (the binary).
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
bad_usage() {
    echo "blanker_benchmark.sh: $1" >&2
    usage >&2
    exit 2
}
case "${1:-}" in
    --help | -h) usage; exit 0 ;;
    -*) bad_usage "unknown argument '$1'" ;;
esac
[ $# -le 1 ] || bad_usage "at most one argument, the seconds"
seconds=${1:-30}
[[ $seconds =~ ^[1-9][0-9]*$ ]] || bad_usage "the seconds must be a whole number above 0, not '$seconds'"
fosmirte=$(realpath "${FOSMIRTE:-build/fosmirte}")
[ -x "$fosmirte" ] || { echo "build the blanker first: cmake --build build" >&2; exit 1; }
command -v tmux >/dev/null || { echo "needs tmux" >&2; exit 1; }
command -v perl >/dev/null || { echo "needs perl" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/blanker-bench-XXXXXX")
trap 't kill-server 2>/dev/null || true; [ -n "${KEEP:-}" ] && cp -r "$work" "$KEEP"; rm -rf "$work"' EXIT
t() { tmux -S "$work/tmux.socket" "$@"; }
now_ns() { date +%s%N; }
# CPU time of a process in nanoseconds (the first field of its schedstat), and its voluntary
# context switches: each wait it sleeps in and is woken from is one (the forced ones count the
# machine's load, not the program).
cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }
wake_ups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }
bytes_sent() { stat -c %s "$work/$session.terminal"; }
wait_for() {  # waits up to 20 s for a shell condition
    local deadline=$(( $(date +%s) + 20 ))
    until eval "$1"; do
        [ "$(date +%s)" -lt "$deadline" ] || { echo "timed out waiting for: $1" >&2; t capture-pane -p -t "$session" >&2; exit 1; }
        sleep 0.01
    done
}
screen_row() { t capture-pane -p -t "$session" | sed -n "${1}p"; }

printf 'set -g status off\nset -g default-terminal tmux-256color\n' > "$work/tmux.conf"
# Keeps every byte the pane sends, and stamps each piece with the wall time it came at.
cat > "$work/stamp.pl" <<'PERL'
use strict; use Time::HiRes qw(time);
my ($bytes_file, $stamps_file) = @ARGV;
open(my $bytes, '>>', $bytes_file) or die; open(my $stamps, '>>', $stamps_file) or die;
$bytes->autoflush(1); $stamps->autoflush(1);
my $piece;
while (sysread(STDIN, $piece, 65536)) { printf $stamps "%.6f %d\n", time, length $piece; print $bytes $piece; }
PERL

# Starts a program in a session of its own; the pane waits for the go-ahead, so that every byte
# the program sends is recorded.
start_session() {  # name command...
    session=$1; shift
    cat > "$work/$session.sh" <<SCRIPT
#!/bin/sh
while [ ! -e "$work/$session.go" ]; do sleep 0.01; done
echo \$\$ > "$work/$session.pid"
exec $*
SCRIPT
    chmod +x "$work/$session.sh"
    : > "$work/$session.terminal"; : > "$work/$session.stamps"
    if t has-session 2>/dev/null; then
        t new-session -d -s "$session" -x 80 -y 25 "$work/$session.sh"
    else
        t -f "$work/tmux.conf" new-session -d -s "$session" -x 80 -y 25 "$work/$session.sh"
    fi
    t set-option -t "$session" remain-on-exit on
    t pipe-pane -t "$session" -o "exec perl '$work/stamp.pl' '$work/$session.terminal' '$work/$session.stamps'"
    touch "$work/$session.go"
    wait_for "[ -s '$work/$session.pid' ]"
    pid=$(cat "$work/$session.pid")
}

# Measures the running program of the session over the stretch and prints its figures as
# awk's variables on one line.
measure() {  # label prompt-bytes first-display-bytes moment-of-change-within-the-second
    local start_cpu start_wakes start_bytes start_ns end_cpu end_wakes end_bytes end_ns q_ns gone_ns
    local start_line
    start_line=$(wc -l < "$work/$session.stamps")
    start_cpu=$(cpu_ns "$pid"); start_wakes=$(wake_ups "$pid"); start_bytes=$(bytes_sent); start_ns=$(now_ns)
    sleep "$seconds"
    end_cpu=$(cpu_ns "$pid"); end_wakes=$(wake_ups "$pid"); end_bytes=$(bytes_sent); end_ns=$(now_ns)
    # How late each small piece (a clock change; a new place sends more) came after the moment in
    # the second at which the clock shown changes: the half second for a clock that rounds.
    local lateness
    lateness=$(tail -n +"$((start_line + 1))" "$work/$session.stamps" | awk -v at="$4" '
        $2 < 24 { late = ($1 - at) - int($1 - at); print late * 1000 }' | sort -n | awk '
        { v[NR] = $1 } END { p = int(NR * 0.9 + 0.5); if (p < 1) p = 1; if (NR == 0) print "0 0 0"; else print NR, v[int((NR + 1) / 2)], v[p] }')
    q_ns=$(now_ns)
    t send-keys -t "$session" q
    while kill -0 "$pid" 2>/dev/null && [ "$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null)" != Z ]; do :; done
    gone_ns=$(now_ns)
    echo "$1 $((end_cpu - start_cpu)) $((end_wakes - start_wakes)) $((end_bytes - start_bytes)) $((end_ns - start_ns)) $2 $3 $((gone_ns - q_ns)) $lateness"
}

start_session blanker "$fosmirte"
wait_for '[ "$(screen_row 1)" = "What is the message to display?" ]'
prompt_bytes=$(bytes_sent)
# The message entry waits for a key: it should not wake at all meanwhile.
entry_wakes=$(wake_ups "$pid"); sleep 2; entry_wakes=$(( $(wake_ups "$pid") - entry_wakes ))
t send-keys -t "$session" -l "Hello, you"
wait_for '[ "$(screen_row 3)" = "Hello, you" ]'
before_enter=$(bytes_sent)
pause_wakes=$(wake_ups "$pid")
t send-keys -t "$session" Enter
# The start-up pause runs while the instruction shows; the first display clears it.
instruction="Press 'Q' at any time to end the screen blanker..."
wait_for '[ "$(screen_row 5)" = "$instruction" ]'
wait_for '[ "$(screen_row 5)" != "$instruction" ]'
pause_wakes=$(( $(wake_ups "$pid") - pause_wakes ))
wait_for 'screen_row 15 | grep -Eq "^ {37}[0-9]{2}:[0-9]{2}:[0-9]{2}$"'
first_display_bytes=$(( $(bytes_sent) - before_enter ))
results=$(measure fosmirte "$prompt_bytes" "$first_display_bytes" 0.5)

if command -v tty-clock >/dev/null; then
    start_session clock "$(command -v tty-clock) -s"
    wait_for 't capture-pane -p -t clock | grep -q "[0-9]"'
    sleep 1
    clock_first=$(bytes_sent)
    results+=$'\n'$(measure tty-clock "$clock_first" "$clock_first" 0)
else
    echo "(tty-clock is not installed: apt-get install tty-clock to run it beside)"
fi

echo "$results" | awk -v entry="$entry_wakes" -v pause="$pause_wakes" '
{
    s = $5 / 1e9
    label[NR] = $1; cpu[NR] = 100 * $2 / 1e9 / s; wakes[NR] = $3 / s; rate[NR] = $4 / s
    prompt[NR] = $6; first[NR] = $7; quit[NR] = $8 / 1e6; changes[NR] = $9; late[NR] = $10; late90[NR] = $11
}
function row(name, format, goal, field_ok,    i, line) {
    line = sprintf("%-22s", name)
    for (i = 1; i <= NR; ++i) line = line sprintf(format, value[i])
    line = line sprintf("  %-16s %s", goal, field_ok ? "ok" : "MISSED")
    print line
}
END {
    printf "measured over %.1f s of display cycles with a 10-byte message, 80 x 25 in tmux\n", $5 / 1e9
    line = sprintf("%-22s", ""); for (i = 1; i <= NR; ++i) line = line sprintf("%14s", label[i]); print line "  goal (fosmirte)"
    for (i = 1; i <= NR; ++i) value[i] = cpu[i];    row("CPU use (% of a core)", "%14.3f", "at most 0.05", cpu[1] <= 0.05)
    for (i = 1; i <= NR; ++i) value[i] = wakes[i];  row("wake-ups a second", "%14.2f", "at most 1", wakes[1] <= 1.05)
    for (i = 1; i <= NR; ++i) value[i] = rate[i];   row("bytes a second", "%14.1f", "at most 50", rate[1] <= 50)
    for (i = 1; i <= NR; ++i) value[i] = prompt[i]; row("first paint (prompt) B", "%14d", "", 1)
    for (i = 1; i <= NR; ++i) value[i] = first[i];  row("first display B", "%14d", "under 2300", first[1] < 2300)
    for (i = 1; i <= NR; ++i) value[i] = late[i];   row("clock late, median ms", "%14.1f", "within 20", late90[1] <= 20)
    for (i = 1; i <= NR; ++i) value[i] = late90[i]; row("clock late, 90% ms", "%14.1f", "", 1)
    for (i = 1; i <= NR; ++i) value[i] = quit[i];   row("q to the end ms", "%14.1f", "under 50", quit[1] < 50)
    printf "%-22s%14d%14s  %-16s %s\n", "wake-ups in 2 s entry", entry, "", "none", entry == 0 ? "ok" : "MISSED"
    printf "%-22s%14d%14s  %-16s %s\n", "wake-ups in the pause", pause, "", "at most 8", pause <= 8 ? "ok" : "MISSED"
}'
