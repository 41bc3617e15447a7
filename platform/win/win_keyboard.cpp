// The Windows machine's BIOS keyboard (keyboard.h): the console's key events, read with
// ReadConsoleInputW, become the BIOS's key codes in a buffer of 15 keys; Ctrl+Break and the
// console's end come through the console's control handler.
#include <algorithm>
#include <array>
#include <atomic>

#include "bios_keys.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "win_keys.h"
#include "win_machine.h"

namespace platform::win {
namespace {

// The machine the keyboard functions see: an AT-class machine with an enhanced keyboard, so that
// F11, F12 and the separate cursor block are there.
constexpr std::uint8_t model_byte = 0xFC;

// The PC's keyboard buffer holds 15 keys; a key typed into a full buffer is lost, with a beep.
// Bells less than this apart, the first rung while typed keys were still waiting, are one run,
// which beeps once: a flood of keys into a full buffer, or into a message that has no room left,
// beeps once, not once a key or once a refused batch.
constexpr std::size_t keyboard_buffer_keys = 15;

// Keys that find the buffer full wait in the console, as keys not yet typed: a paste or a quick
// typist loses nothing. A console that holds more input events than this unread (a key typed is
// two, its press and its release: 1024 keys) is flooded faster than any program reads; what it
// holds beyond this is read at once and dropped as keys typed into a full buffer, so that a q
// pressed after the flood is soon read.
constexpr DWORD flood_events = 2 * 1024;

// The most events one look at the console reads, so that a flood that never pauses cannot keep
// a key poll from returning; and how many one read takes.
constexpr DWORD most_events_a_look = 64 * 1024;
constexpr DWORD events_a_read = 256;

// A key poll that finds no key, after one that found none either, stands for this long: the
// blanker's 249 polls of one place take about two seconds, as its display cycle on a PC.
constexpr DWORD empty_poll_ms = 8;

// What the control handler, which Windows runs on a thread of its own, leaves for the program:
// the only state that must be static, since the handler has no other way to reach the machine.
std::atomic<bool> break_pending{false};
std::atomic<bool> ctrl_c_pending{false};
std::atomic<bool> keyboard_open{false};
std::atomic<bool> termination_requested{false};
std::atomic<HANDLE> wake_event{nullptr};

BOOL WINAPI answer_control(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            // With DOS's Ctrl+C checking off, a program runs through Ctrl+C unless it reads it as
            // a key: while the keyboard is open, a console that sends it as a signal all the same
            // (wine's console on a terminal) gives the key Ctrl+C.
            if (keyboard_open.load()) {
                ctrl_c_pending = true;
                SetEvent(wake_event.load());
            }
            return TRUE;
        case CTRL_BREAK_EVENT:
            break_pending = true;
            SetEvent(wake_event.load());
            return TRUE;
        default:
            // The console closes, or the user logs off: the program takes its end step, for which
            // Windows gives the handler a few seconds before it ends the process.
            termination_requested = true;
            SetEvent(wake_event.load());
            Sleep(4000);
            return TRUE;
    }
}

// Whether a bell asked for now belongs to the run of the one before (the rule of every machine).
bool bell_continues_run(WinKeyboard& keyboard, bool keys_waiting) {
    return platform::bell_continues_run(keyboard.bells, static_cast<std::int64_t>(GetTickCount64()), keys_waiting);
}

// Puts a key into the keyboard buffer, or drops it when the buffer is full, as the PC's BIOS
// does; the first key of a run of dropped keys beeps.
void store_key(WinKeyboard& keyboard, KeyPress key) {
    if (keyboard.buffer.size() < keyboard_buffer_keys) {
        keyboard.buffer.push_back(key);
        return;
    }
    if (!bell_continues_run(keyboard, true)) {
        sound_bell();
    }
}

DWORD waiting_events(const WinKeyboard& keyboard) {
    DWORD waiting = 0;
    return GetNumberOfConsoleInputEvents(keyboard.input, &waiting) != 0 ? waiting : 0;
}

// Reads the events that wait in the console's input into the keyboard buffer while it has room,
// and those of a flood beyond its bound at once, their keys beyond the buffer dropped.
void take_console_events(WinKeyboard& keyboard);

void take_available_input(WinKeyboard& keyboard) {
    take_console_events(keyboard);
    // The keys typed before a break signal are in the console's input by now: they come first.
    if (break_pending.exchange(false)) {
        store_key(keyboard, KeyPress{0, 0});
    }
    if (ctrl_c_pending.exchange(false)) {
        store_key(keyboard, KeyPress{3, 0x2E});
    }
}

void store_console_event(WinKeyboard& keyboard, const INPUT_RECORD& record) {
    if (record.EventType != KEY_EVENT) {
        return;
    }
    const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
    const KeyTranslation translation = translate_key_event(event);
    if (translation.refused) {
        sound_bell();
    }
    if (translation.key) {
        for (WORD count = 0; count < std::max<WORD>(event.wRepeatCount, 1); ++count) {
            store_key(keyboard, *translation.key);
        }
    }
}

void take_console_events(WinKeyboard& keyboard) {
    if (keyboard.input == INVALID_HANDLE_VALUE) {
        return;
    }
    std::array<INPUT_RECORD, events_a_read> records{};
    for (DWORD taken = 0; taken < most_events_a_look;) {
        const DWORD waiting = waiting_events(keyboard);
        const bool flooded = waiting > flood_events;
        if (waiting == 0 || (!flooded && keyboard.buffer.size() >= keyboard_buffer_keys)) {
            return;
        }
        // Outside a flood one event at a time, so that the keys beyond a full buffer stay unread.
        const DWORD wanted = flooded ? std::min<DWORD>(waiting - flood_events, events_a_read) : 1;
        DWORD read = 0;
        if (ReadConsoleInputW(keyboard.input, records.data(), wanted, &read) == 0 || read == 0) {
            return;
        }
        for (DWORD index = 0; index < read; ++index) {
            store_console_event(keyboard, records[index]);
        }
        taken += read;
    }
}

void drop_discarded_keys(WinKeyboard& keyboard, KeyService service) {
    while (!keyboard.buffer.empty() && !key_as_given_by(keyboard.buffer.front(), service)) {
        keyboard.buffer.pop_front();
    }
}

// Waits until the console has input or the handler has news, at most timeout milliseconds.
void wait_for_input(const WinKeyboard& keyboard, DWORD timeout) {
    flush_console_output();
    present_screen();
    HANDLE handles[2] = {wake_event.load(), keyboard.input};
    const DWORD count = keyboard.input == INVALID_HANDLE_VALUE ? 1 : 2;
    (void)WaitForMultipleObjects(count, handles, FALSE, timeout);
    ResetEvent(wake_event.load());
}

}  // namespace

void install_control_handler() {
    if (wake_event.load() == nullptr) {
        wake_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    (void)SetConsoleCtrlHandler(answer_control, TRUE);
}

void check_termination_request() {
    if (termination_requested.load()) {
        throw TerminationRequest{};
    }
}

WinKeyboard& open_keyboard() {
    WinKeyboard& keyboard = machine().keyboard;
    if (keyboard.opened) {
        return keyboard;
    }
    keyboard.opened = true;
    install_control_handler();
    keyboard_open = true;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (is_console_handle(input)) {
        keyboard.input = input;
    } else {
        keyboard.input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        keyboard.owns_input = keyboard.input != INVALID_HANDLE_VALUE;
    }
    if (keyboard.input != INVALID_HANDLE_VALUE && GetConsoleMode(keyboard.input, &keyboard.saved_mode) != 0) {
        keyboard.mode_saved = true;
        // Keys one at a time without echo, Ctrl+C read as a key rather than sent as a signal, and
        // no mouse or window events.
        const DWORD cleared = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                              ENABLE_WINDOW_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;
        (void)SetConsoleMode(keyboard.input, keyboard.saved_mode & ~cleared);
    }
    return keyboard;
}

void discard_typed_keys() {
    WinKeyboard& keyboard = open_keyboard();
    keyboard.buffer.clear();
    keyboard.empty_peeks = 0;
    if (keyboard.input != INVALID_HANDLE_VALUE) {
        (void)FlushConsoleInputBuffer(keyboard.input);
    }
}

bool bell_joins_run_of_refused_keys() {
    WinKeyboard& keyboard = machine().keyboard;
    if (!keyboard.opened) {
        return false;
    }
    const bool keys_waiting =
        !keyboard.buffer.empty() || (keyboard.input != INVALID_HANDLE_VALUE && waiting_events(keyboard) > 0);
    return bell_continues_run(keyboard, keys_waiting);
}

KeyPress wait_for_key() { return read_key(KeyService::enhanced); }

void push_typed_key(KeyPress key) { open_keyboard().buffer.push_back(key); }

void end_keyboard() {
    keyboard_open = false;
    WinKeyboard& keyboard = machine().keyboard;
    if (keyboard.mode_saved) {
        (void)SetConsoleMode(keyboard.input, keyboard.saved_mode);
    }
    if (keyboard.owns_input) {
        CloseHandle(keyboard.input);
    }
    keyboard = WinKeyboard{};
}

}  // namespace platform::win

namespace platform {

std::optional<KeyPress> peek_key(KeyService service) {
    win::WinKeyboard& keyboard = win::open_keyboard();
    win::check_termination_request();
    win::take_available_input(keyboard);
    win::drop_discarded_keys(keyboard, service);
    if (keyboard.buffer.empty() && keyboard.empty_peeks > 0) {
        win::wait_for_input(keyboard, win::empty_poll_ms);
        win::check_termination_request();
        win::take_available_input(keyboard);
        win::drop_discarded_keys(keyboard, service);
    }
    if (keyboard.buffer.empty()) {
        ++keyboard.empty_peeks;
        if (keyboard.empty_peeks == 1) {
            win::present_screen();
        }
        return std::nullopt;
    }
    keyboard.empty_peeks = 0;
    return key_as_given_by(keyboard.buffer.front(), service);
}

KeyPress read_key(KeyService service) {
    win::WinKeyboard& keyboard = win::open_keyboard();
    keyboard.empty_peeks = 0;
    for (;;) {
        win::check_termination_request();
        win::take_available_input(keyboard);
        win::drop_discarded_keys(keyboard, service);
        if (!keyboard.buffer.empty()) {
            break;
        }
        win::wait_for_input(keyboard, INFINITE);
    }
    const KeyPress key = keyboard.buffer.front();
    keyboard.buffer.pop_front();
    return *key_as_given_by(key, service);
}

std::uint8_t machine_model_byte() { return win::model_byte; }

std::uint8_t keyboard_status_byte() { return enhanced_keyboard_bit; }

}  // namespace platform
