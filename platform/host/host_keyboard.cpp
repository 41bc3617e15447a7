// The host machine's BIOS keyboard (keyboard.h) over the terminal: the bytes it sends for keys
// are decoded into the PC's key events and held as the BIOS holds its keyboard buffer.
//
// Pacing: a DOS program that polls the keyboard in a loop would keep one core busy. Peeks that
// keep finding no key, with no key taken between, are such a loop; every eighth of them gives the
// processor up for eight slices at once, waiting on the terminal so that a key ends the wait at
// once. The first empty peek after a key is taken returns at once, so that the line editor's
// look for further typed-ahead keys costs nothing.
#include "host_keyboard.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <deque>
#include <optional>
#include <vector>

#include "host_signals.h"
#include "host_key_decoder.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "host_terminal.h"
#include "host_video.h"

namespace platform::host {

namespace {

using steady_clock = std::chrono::steady_clock;

// The machine the host claims to be for the keyboard functions: an AT-class machine with an
// enhanced keyboard, so that F11, F12 and the separate cursor block are there.
constexpr std::uint8_t host_model_byte = 0xFC;
constexpr std::uint8_t host_status_byte = enhanced_keyboard_bit;

// The PC's keyboard buffer holds 15 keys; a key typed into a full buffer is lost, with a beep.
constexpr std::size_t keyboard_buffer_keys = 15;

// Keys dropped less than this apart are one run, which beeps once: a held key or a flood of
// keys into a full buffer beeps once, not once a key.
constexpr auto dropped_run_gap = std::chrono::milliseconds(500);

// Keys that find the buffer full wait in the terminal, as keys not yet typed: a paste or a quick
// typist loses nothing. A terminal that holds more than this unread is flooded faster than any
// program reads; what it holds beyond this is read at once and dropped as keys typed into a full
// buffer, so that a q pressed after the flood is soon read.
constexpr int flood_bytes = 1024;

// The most bytes one look at the terminal reads, so that a flood that never pauses cannot keep
// a key poll from returning.
constexpr std::size_t most_bytes_a_look = 64 * 1024;

struct HostKeyboard {
    bool opened = false;
    int fd = -1;                             // standard input, the terminal the keys come from
    KeyDecoder decoder;
    std::vector<std::uint8_t> pending;       // bytes read that are not a whole key yet
    steady_clock::time_point pending_since;  // when the last of them arrived
    std::deque<KeyPress> buffer;             // the keys decoded: the BIOS keyboard buffer
    std::optional<steady_clock::time_point> last_dropped;  // the latest key lost to a full buffer
    int empty_peeks = 0;                     // peeks in a row that found no key, none taken between
};

HostKeyboard keyboard;

HostKeyboard& open_host_keyboard() {
    if (keyboard.opened) {
        return keyboard;
    }
    keyboard.opened = true;
    // The session loads the terminal's terminfo entry, which gives its key strings.
    const int terminal = terminal_fd();
    keyboard.fd = isatty(STDIN_FILENO) == 1 ? STDIN_FILENO : terminal;
    if (!keys_reachable()) {
        keyboard.fd = -1;
    }
    keyboard.decoder = make_key_decoder(current_terminal_string);
    // Raw input: keys one at a time without echo, and Ctrl+C read as the byte 3 rather than
    // sent as a signal.
    set_input_mode(InputMode::raw);
    switch_mouse_reports_off();
    return keyboard;
}

// A terminal that reports its end (hung up, closed) sends no key again: the program is asked to
// end, as when the hang-up signal comes.
[[noreturn]] void terminal_gone() { throw TerminationRequest{}; }

int escape_time_left_ms(const HostKeyboard& state) {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        steady_clock::now() - state.pending_since);
    return std::max(0, escape_timeout_ms - static_cast<int>(waited.count()));
}

// Puts a decoded key into the keyboard buffer, or drops it when the buffer is full, as the PC's
// BIOS does; the first key of a run of dropped keys beeps.
void store_key(HostKeyboard& state, KeyPress key) {
    if (state.buffer.size() < keyboard_buffer_keys) {
        state.buffer.push_back(key);
        return;
    }
    const auto now = steady_clock::now();
    if (!state.last_dropped || now - *state.last_dropped >= dropped_run_gap) {
        sound_bell();
    }
    state.last_dropped = now;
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
        DecodedKey result = decode_key(state.decoder, state.pending, MoreInput::may_follow);
        if (result.outcome == DecodeOutcome::incomplete) {
            if (escape_time_left_ms(state) > 0) {
                return true;
            }
            result = decode_key(state.decoder, state.pending, MoreInput::none);
        }
        if (result.outcome == DecodeOutcome::key) {
            store_key(state, result.key);
        }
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
        const int ready = poll(&watched, 1, 0);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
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
        const ssize_t count = read(state.fd, bytes.data(), bytes.size());
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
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

// The standard functions know no separate cursor block and no enhanced keypad keys: they give
// those keys as the keypad's own.
KeyPress as_given_by(KeyPress key, KeyService service) {
    if (service == KeyService::enhanced) {
        return key;
    }
    if (key.character == grey_key_character && key.scan != 0) {
        return KeyPress{0, key.scan};
    }
    if (key.scan == keypad_scan) {
        return KeyPress{key.character, key.character == '/' ? std::uint8_t{0x35} : scan::enter};
    }
    return key;
}

}  // namespace

void discard_typed_keys() {
    if (!keyboard.opened) {
        return;
    }
    keyboard.buffer.clear();
    keyboard.pending.clear();
    keyboard.empty_peeks = 0;
    if (keyboard.fd >= 0) {
        tcflush(keyboard.fd, TCIFLUSH);
    }
}

}  // namespace platform::host

namespace platform {

using host::open_host_keyboard;

std::optional<KeyPress> peek_key(KeyService service) {
    host::HostKeyboard& state = open_host_keyboard();
    host::check_termination_request();
    host::take_available_input(state);
    if (state.buffer.empty() && state.empty_peeks > 0 && state.empty_peeks % host::polls_per_wait == 0 &&
        host::wait_for_input(state, host::poll_slice_ms * host::polls_per_wait)) {
        host::take_available_input(state);
    }
    if (state.buffer.empty()) {
        ++state.empty_peeks;
        return std::nullopt;
    }
    state.empty_peeks = 0;
    return host::as_given_by(state.buffer.front(), service);
}

KeyPress read_key(KeyService service) {
    host::HostKeyboard& state = open_host_keyboard();
    host::check_termination_request();
    state.empty_peeks = 0;
    for (;;) {
        host::take_available_input(state);
        if (!state.buffer.empty()) {
            const KeyPress key = state.buffer.front();
            state.buffer.pop_front();
            return host::as_given_by(key, service);
        }
        (void)host::wait_for_input(state, -1);
    }
}

std::uint8_t machine_model_byte() { return host::host_model_byte; }

std::uint8_t keyboard_status_byte() { return host::host_status_byte; }

}  // namespace platform
