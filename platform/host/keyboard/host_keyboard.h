// The host's keyboard buffer over the terminal, as the rest of the host layer reaches it: the
// console's type-ahead services discard it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "bell_runs.h"
#include "keyboard/host_key_decoder.h"
#include "terminal/host_terminal_sequences.h"
#include "platform/keyboard.h"

namespace platform::host {

// Pacing by the clock: key polls that keep finding no key stand for poll_slice_ms each, so that
// 249 of them make about two seconds, but they give the processor up in few long waits rather than
// in many short ones, since each wake-up costs the system more than the polls between them. The
// polls run without waiting until the time they stand for reaches the next mark of the time of
// day, half a second past each whole second, where a clock that rounds to the second (the DOS
// programs' clocks) changes its text; that poll then waits on the terminal until that moment, so
// that a key, a signal or a resize ends the wait at once, and a clock drawn after the wait shows
// its new second at once: one wake-up a second while nothing is typed. Time that passed without
// polls (the program's own work, a key being handled) is not owed.
constexpr int poll_slice_ms = 8;
constexpr std::int64_t pacing_period_ns = 1'000'000'000;
constexpr std::int64_t pacing_mark_ns = 500'000'000;  // the mark's place within each period

struct PollPacing {
    std::int64_t paced_until_ns = 0;  // steady clock: the moment the empty polls so far stand for
};

// The keyboard family of the host machine: the terminal the keys come from, the decoder, the
// BIOS keyboard buffer, the bells and the pacing of empty polls.
struct HostKeyboard {
    bool opened = false;
    int fd = -1;  // standard input, the terminal the keys come from
    KeyDecoder decoder;
    std::vector<std::uint8_t> pending;                    // bytes read that are not a whole key yet
    std::chrono::steady_clock::time_point pending_since;  // when the last of them arrived
    SequenceState sequence_rest;                          // a sequence whose rest is dropped as it comes
    std::deque<KeyPress> buffer;                          // the keys decoded: the BIOS keyboard buffer
    BellRun bells;                                        // the bells of refused and dropped keys
    int empty_peeks = 0;                                  // peeks in a row that found no key, none taken between
    PollPacing pacing;
};

// The keyboard of the host machine (host_machine.h).
HostKeyboard& host_keyboard();

// How long an empty poll waits, in milliseconds (0: not at all), given the steady clock and the
// time of day (both in nanoseconds) at the poll; it counts the poll's slice in.
int empty_poll_wait_ms(PollPacing& pacing, std::int64_t steady_ns, std::int64_t wall_ns);

// Whether the bell of a key that the program refuses now (the line editor's beep) belongs to a
// run of keys refused or dropped while further typed keys kept waiting, whose first bell has
// sounded: a flood beeps once a run. Counts the bell into the run.
bool bell_joins_run_of_refused_keys();

// Throws away the keys typed ahead: those decoded and waiting, the bytes of a key still
// arriving, and what the terminal holds unread.
void discard_typed_keys();

// Puts a key at the end of the keyboard buffer as if it had been typed, for tests, which have no
// terminal to type at; before the keyboard's first use, no terminal is read at all.
void push_typed_key(KeyPress key);

}  // namespace platform::host
