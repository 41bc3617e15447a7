// The blanker's keyboard input: the message entry with its line editor, the key poll that never
// waits, and the comparison of texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "blanker/text_screen.h"
#include "platform/keyboard.h"

namespace blanker {

// Settled once at program start.
struct Keyboard {
    platform::KeyService service = platform::KeyService::standard;
    bool input_is_console = true;
};

// Chooses the keyboard functions from the machine model byte and the keyboard status byte.
Keyboard open_keyboard(bool input_is_console);

// Option bit of read_line: the cursor stays where it stood when Enter was pressed.
constexpr int keep_cursor_option = 2;

// Prints the prompt and runs the line editor until Enter; returns the entered text (0 to 255
// bytes). Ends the program with the break report on Ctrl+C or Ctrl+Break, with
// "Input past end of file" when redirected input ends before a CR, and with "Device I/O error"
// when DOS refuses to read it.
std::string read_line(TextScreen& screen, const Keyboard& keyboard, std::string_view prompt,
                      int fixed_length, int options);

// Returns the next key without waiting: empty when none waits, one byte for a character, 0 and
// the scan code for a known extended key. Ends the program quietly when redirected input is used
// up, and with "Device I/O error" when DOS refuses to read it.
std::string poll_key(const Keyboard& keyboard);

// True when both texts hold the same bytes and have the same length.
bool texts_equal(std::string_view first, std::string_view second);

}  // namespace blanker
