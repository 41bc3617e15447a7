#!/usr/bin/env bash
# Runs the blanker in a detached 80x25 tmux session with a 10-byte message and reports what it
# costs a real terminal: its CPU use over a stretch of display cycles, the bytes it sends to the
# terminal per second, the size of its first paints, and the time from q to its end.
# Goals: below 1% of one core, below 300 bytes per second, a first full paint under 8 KB, and
# under 50 ms from q to the end.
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

work=$(mktemp -d "${TMPDIR:-/tmp}/blanker-bench-XXXXXX")
trap 't kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
t() { tmux -S "$work/tmux.socket" "$@"; }
now_ns() { date +%s%N; }
# CPU time of a process in clock ticks: user plus system time from /proc/PID/stat.
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
bytes_sent() { stat -c %s "$work/terminal"; }
wait_for() {  # waits up to 20 s for a shell condition
    local deadline=$(( $(date +%s) + 20 ))
    until eval "$1"; do
        [ "$(date +%s)" -lt "$deadline" ] || { echo "timed out waiting for: $1" >&2; t capture-pane -p >&2; exit 1; }
        sleep 0.01
    done
}
screen_row() { t capture-pane -p -t bench | sed -n "${1}p"; }

printf 'set -g status off\nset -g default-terminal tmux-256color\n' > "$work/tmux.conf"
# The pane waits for the go-ahead, so that every byte the blanker sends is recorded.
cat > "$work/run.sh" <<SCRIPT
#!/bin/sh
while [ ! -e "$work/go" ]; do sleep 0.01; done
echo \$\$ > "$work/pid"
exec "$fosmirte"
SCRIPT
chmod +x "$work/run.sh"
: > "$work/terminal"

t -f "$work/tmux.conf" new-session -d -s bench -x 80 -y 25 "$work/run.sh"
t set-option -t bench remain-on-exit on
t pipe-pane -t bench -o "cat >> '$work/terminal'"
touch "$work/go"
wait_for '[ -s "$work/pid" ]'
pid=$(cat "$work/pid")

wait_for '[ "$(screen_row 1)" = "What is the message to display?" ]'
prompt_bytes=$(bytes_sent)

t send-keys -t bench -l "Hello, you"
wait_for '[ "$(screen_row 3)" = "Hello, you" ]'
before_enter=$(bytes_sent)
t send-keys -t bench Enter
wait_for 'screen_row 15 | grep -Eq "^ {37}[0-9]{2}:[0-9]{2}:[0-9]{2}$"'
first_display_bytes=$(( $(bytes_sent) - before_enter ))

ticks_per_second=$(getconf CLK_TCK)
start_ticks=$(cpu_ticks "$pid")
start_bytes=$(bytes_sent)
start_ns=$(now_ns)
sleep "$seconds"
end_ticks=$(cpu_ticks "$pid")
end_bytes=$(bytes_sent)
end_ns=$(now_ns)

q_ns=$(now_ns)
t send-keys -t bench q
while kill -0 "$pid" 2>/dev/null && [ "$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null)" != Z ]; do :; done
gone_ns=$(now_ns)

awk -v ticks=$((end_ticks - start_ticks)) -v hz="$ticks_per_second" \
    -v bytes=$((end_bytes - start_bytes)) -v ns=$((end_ns - start_ns)) \
    -v prompt="$prompt_bytes" -v first="$first_display_bytes" -v quit_ns=$((gone_ns - q_ns)) '
BEGIN {
    s = ns / 1e9
    cpu = 100 * ticks / hz / s
    rate = bytes / s
    quit_ms = quit_ns / 1e6
    printf "measured over %.1f s of display cycles with a 10-byte message\n", s
    printf "CPU use:              %6.2f %% of one core   (goal below 1 %%)   %s\n", cpu, cpu < 1 ? "ok" : "MISSED"
    printf "sent to the terminal: %6.1f bytes/s          (goal below 300)   %s\n", rate, rate < 300 ? "ok" : "MISSED"
    printf "first full paint:     %6d bytes (prompt)   (goal under 8192)  %s\n", prompt, prompt < 8192 ? "ok" : "MISSED"
    printf "first display:        %6d bytes            (goal under 8192)  %s\n", first, first < 8192 ? "ok" : "MISSED"
    printf "q to the end:         %6.1f ms              (goal under 50)    %s\n", quit_ms, quit_ms < 50 ? "ok" : "MISSED"
}'
