// The host machine's BIOS keyboard (keyboard.h) over the terminal: the bytes it sends for keys
// are decoded into the PC's key events and held as the BIOS holds its keyboard buffer.
//
// Pacing: a DOS program that polls the keyboard in a loop would keep one core busy. Peeks that
// keep finding no key, with no key taken between, are such a loop; they wait on the terminal in a
// few long waits that end at the half seconds of the time of day (host_keyboard.h), and
// a key ends a wait at once. The first empty peek after a key is taken returns at once, so that
// the line editor's look for further typed-ahead keys costs nothing.
#include "keyboard/host_keyboard.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <deque>
#include <optional>
#include <vector>

#include "files/host_file_state.h"
#include "terminal/host_character_set.h"
#include "signals/host_signals.h"
#include "keyboard/host_key_decoder.h"
#include "host_system_calls.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "terminal/host_terminal.h"
#include "bios_keys.h"
#include "video/host_video.h"

namespace platform::host {

namespace {

using steady_clock = std::chrono::steady_clock;

// The machine the host claims to be for the keyboard functions: an AT-class machine with an
// enhanced keyboard, so that F11, F12 and the separate cursor block are there.
constexpr std::uint8_t host_model_byte = 0xFC;
constexpr std::uint8_t host_status_byte = enhanced_keyboard_bit;

// The PC's keyboard buffer holds 15 keys; a key typed into a full buffer is lost, with a beep.
constexpr std::size_t keyboard_buffer_keys = 15;

// Bells less than this apart, the first rung while typed keys were still waiting, are one run,
// which beeps once: a flood of keys into a full buffer, or into a message that has no room left, beeps
// once, not once a key or once a refused batch.


// Keys that find the buffer full wait in the terminal, as keys not yet typed: a paste or a quick
// typist loses nothing. A terminal that holds more than this unread is flooded faster than any
// program reads; what it holds beyond this is read at once and dropped as keys typed into a full
// buffer, so that a q pressed after the flood is soon read.
constexpr int flood_bytes = 1024;

// The most bytes one look at the terminal reads, so that a flood that never pauses cannot keep
// a key poll from returning.
constexpr std::size_t most_bytes_a_look = 64 * 1024;


HostKeyboard& open_host_keyboard() {
    if (host_keyboard().opened) {
        return host_keyboard();
    }
    host_keyboard().opened = true;
    // The session loads the terminal's terminfo entry, which gives its key strings.
    const int terminal = terminal_fd();
    host_keyboard().fd = isatty(STDIN_FILENO) == 1 ? STDIN_FILENO : terminal;
    if (!keys_reachable()) {
        host_keyboard().fd = -1;
    }
    host_keyboard().decoder = make_key_decoder(current_terminal_string);
    host_keyboard().decoder.characters = terminal_character_set();
    // Raw input: keys one at a time without echo, and Ctrl+C read as the byte 3 rather than
    // sent as a signal.
    set_input_mode(InputMode::raw);
    switch_mouse_reports_off();
    return host_keyboard();
}

// A terminal that reports its end (hung up, closed) sends no key again: the program is asked to
// end, as when the hang-up signal comes.
[[noreturn]] void terminal_gone() { throw TerminationRequest{}; }

int escape_time_left_ms(const HostKeyboard& state) {
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - state.pending_since);
    return std::max(0, escape_timeout_ms - static_cast<int>(waited.count()));
}

// Whether a bell asked for now belongs to the run of the one before (the rule of every machine).
bool bell_continues_run(BellRun& run, bool keys_waiting) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch());
    return platform::bell_continues_run(run, now.count(), keys_waiting);
}

// Puts a decoded key into the keyboard buffer, or drops it when the buffer is full, as the PC's
// BIOS does; the first key of a run of dropped keys beeps.
void store_key(HostKeyboard& state, KeyPress key) {
    if (state.buffer.size() < keyboard_buffer_keys) {
        state.buffer.push_back(key);
        return;
    }
    if (!bell_continues_run(state.bells, true)) {
        sound_bell();
    }
}

// What becomes of a key read while the keyboard buffer is full.
enum class Overflow : std::uint8_t {
    waits,    // it stays undecoded, with the terminal's unread bytes behind it
    dropped,  // it is lost, as on the PC (the terminal is flooded)
};

// Whether the terminal holds more unread bytes than any typing makes.
bool terminal_flooded(int fd) {
    int unread = 0;
    return ioctl(fd, FIONREAD, &unread) == 0 && unread > flood_bytes;
}

// Decodes what has arrived into keys; a sequence still incomplete waits for its next byte until
// the escape timeout has passed, then counts as typed (a lone Esc). Returns false when it stopped
// at a full buffer with keys left to decode, which then wait.
bool decode_pending(HostKeyboard& state, Overflow overflow) {
    while (!state.pending.empty()) {
        if (overflow == Overflow::waits && state.buffer.size() >= keyboard_buffer_keys) {
            return false;
        }
        DecodedKey result = decode_key(state.decoder, state.pending, MoreInput::may_follow, state.sequence_rest);
        if (result.outcome == DecodeOutcome::incomplete) {
            if (escape_time_left_ms(state) > 0) {
                return true;
            }
            result = decode_key(state.decoder, state.pending, MoreInput::none, state.sequence_rest);
        }
        // A character that becomes several keys (an ellipsis, three full stops) goes into the
        // buffer whole or waits for room, so that only a flood ever drops part of it.
        if (overflow == Overflow::waits && result.outcome == DecodeOutcome::key && !state.buffer.empty() &&
            state.buffer.size() + 1 + result.then.size() > keyboard_buffer_keys) {
            return false;
        }
        if (result.outcome == DecodeOutcome::key) {
            store_key(state, result.key);
            for (const KeyPress& then : result.then) {
                store_key(state, then);
            }
        }
        state.sequence_rest = result.rest;
        state.pending.erase(state.pending.begin(),
                            state.pending.begin() + static_cast<std::ptrdiff_t>(result.length));
    }
    return true;
}

// Reads what the terminal holds without waiting while the keyboard buffer has room, and decodes
// it as it comes, so that the bytes kept never outgrow one read; a flooded terminal is read
// down to its bound at once, the keys beyond the buffer dropped.
void take_available_input(HostKeyboard& state) {
    std::array<std::uint8_t, 256> bytes{};
    for (std::size_t taken = 0; state.fd >= 0 && taken < most_bytes_a_look; taken += bytes.size()) {
        pollfd watched{state.fd, POLLIN, 0};
        const int ready = retry_after_signal(-1, poll, &watched, 1, 0);
        if (ready <= 0) {
            break;
        }
        if ((watched.revents & POLLNVAL) != 0) {
            terminal_gone();
        }
        const Overflow overflow = terminal_flooded(state.fd) ? Overflow::dropped : Overflow::waits;
        if (!decode_pending(state, overflow)) {
            break;
        }
        const ssize_t count = retry_after_signal(-1, read, state.fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EAGAIN) {
            continue;
        }
        if (count <= 0) {
            terminal_gone();
        }
        state.pending.insert(state.pending.end(), bytes.begin(), bytes.begin() + count);
        state.pending_since = steady_clock::now();
    }
    (void)decode_pending(state, Overflow::waits);
}

// Waits until the terminal sends something or the time is up (a negative time waits without
// end); a begun sequence waits no longer than its escape timeout. Returns whether there is
// something to take: bytes to read, or a begun sequence whose timeout may have passed.
bool wait_for_input(HostKeyboard& state, int timeout_ms) {
    if (state.fd < 0) {
        terminal_gone();
    }
    if (!state.pending.empty()) {
        const int left = escape_time_left_ms(state) + 1;
        timeout_ms = timeout_ms < 0 ? left : std::min(timeout_ms, left);
    }
    // The wait's companion, the terminal, brings the screen up to date first.
    return wait_until_readable(state.fd, timeout_ms) || !state.pending.empty();
}

// Drops the keys at the head of the buffer that this set of functions discards.
void drop_discarded_keys(HostKeyboard& state, KeyService service) {
    while (!state.buffer.empty() && !key_as_given_by(state.buffer.front(), service)) {
        state.buffer.pop_front();
    }
}

std::int64_t clock_ns(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

int empty_poll_wait_ms(PollPacing& pacing, std::int64_t steady_ns, std::int64_t wall_ns) {
    constexpr std::int64_t ns_per_ms = 1'000'000;
    // Polls stand for their slices from now on: a stretch without polls is not made up for.
    pacing.paced_until_ns = std::max(pacing.paced_until_ns, steady_ns) + poll_slice_ms * ns_per_ms;
    // The next mark of the time of day, strictly after now, on the steady clock.
    const std::int64_t past_mark =
        (((wall_ns - pacing_mark_ns) % pacing_period_ns) + pacing_period_ns) % pacing_period_ns;
    const std::int64_t to_mark_ns = pacing_period_ns - past_mark;
    if (pacing.paced_until_ns < steady_ns + to_mark_ns) {
        return 0;
    }
    // Rounded up and one more, since a wait in whole milliseconds may come back up to one of them
    // early: a wait that ended before the mark would show the clock's old second, and the polls
    // after it would be charged their slices for nothing.
    return static_cast<int>((to_mark_ns + ns_per_ms - 1) / ns_per_ms) + 1;
}

void push_typed_key(KeyPress key) {
    if (!host_keyboard().opened) {
        host_keyboard().opened = true;  // no terminal: the keys come from the test alone
    }
    host_keyboard().buffer.push_back(key);
}

bool bell_joins_run_of_refused_keys() {
    if (!host_keyboard().opened) {
        return false;
    }
    int unread = 0;
    const bool terminal_holds_keys =
        host_keyboard().fd >= 0 && ioctl(host_keyboard().fd, FIONREAD, &unread) == 0 && unread > 0;
    const bool keys_waiting =
        !host_keyboard().buffer.empty() || !host_keyboard().pending.empty() || terminal_holds_keys;
    return bell_continues_run(host_keyboard().bells, keys_waiting);
}

void discard_typed_keys() {
    if (!host_keyboard().opened) {
        return;
    }
    host_keyboard().buffer.clear();
    host_keyboard().pending.clear();
    host_keyboard().sequence_rest = {};
    host_keyboard().empty_peeks = 0;
    if (host_keyboard().fd >= 0) {
        tcflush(host_keyboard().fd, TCIFLUSH);
    }
}

}  // namespace platform::host

namespace platform {

using host::open_host_keyboard;

std::optional<KeyPress> peek_key(KeyService service) {
    host::settle_previous_call();
    host::HostKeyboard& state = open_host_keyboard();
    host::check_termination_request();
    host::take_available_input(state);
    host::drop_discarded_keys(state, service);
    if (state.buffer.empty() && state.empty_peeks > 0) {
        const int wait_ms = host::empty_poll_wait_ms(state.pacing, host::clock_ns(CLOCK_MONOTONIC),
                                                     host::clock_ns(CLOCK_REALTIME));
        if (wait_ms > 0 && host::wait_for_input(state, wait_ms)) {
            host::take_available_input(state);
            host::drop_discarded_keys(state, service);
        }
    }
    if (state.buffer.empty()) {
        ++state.empty_peeks;
        return std::nullopt;
    }
    state.empty_peeks = 0;
    return key_as_given_by(state.buffer.front(), service);
}

KeyPress read_key(KeyService service) {
    host::settle_previous_call();
    host::HostKeyboard& state = open_host_keyboard();
    host::check_termination_request();
    state.empty_peeks = 0;
    for (;;) {
        host::take_available_input(state);
        host::drop_discarded_keys(state, service);
        if (!state.buffer.empty()) {
            const KeyPress key = state.buffer.front();
            state.buffer.pop_front();
            return *key_as_given_by(key, service);
        }
        (void)host::wait_for_input(state, -1);
    }
}

std::uint8_t machine_model_byte() {
    host::settle_previous_call();
    return host::host_model_byte;
}

std::uint8_t keyboard_status_byte() {
    host::settle_previous_call();
    return host::host_status_byte;
}

}  // namespace platform
