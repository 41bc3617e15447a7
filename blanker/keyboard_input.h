// The blanker's keyboard input: the keyboard's kind, the classification of BIOS keys into key
// events and the reads of redirected standard input that the key poll and the line editor share,
// the key poll that never waits, and the comparison of texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace blanker {

// Settled once at program start.
struct Keyboard {
    platform::KeyService service = platform::KeyService::standard;
    bool input_is_console = true;
};

// Chooses the keyboard functions from the machine model byte and the keyboard status byte.
Keyboard open_keyboard(bool input_is_console);

enum class KeyKind : std::uint8_t {
    character,  // a character code, 1 to 255 (0 only from redirected input)
    extended,   // a known extended key, named by its scan code
    break_key,  // Ctrl+Break
    dropped,    // an unknown extended key or the character 253: gone without trace
};

struct KeyEvent {
    KeyKind kind = KeyKind::dropped;
    std::uint8_t code = 0;  // the character code, or the scan code of an extended key
};

// Whether a scan code belongs to the known extended keys.
bool is_known_extended_key(std::uint8_t scan);

// Classifies a key as the BIOS gave it: the break key, an extended key (character 0, or on an
// enhanced keyboard E0h or F0h), the dropped ones, or a character.
KeyEvent classify_key(platform::KeyPress key, platform::KeyService service);

// Reads one byte of redirected standard input, waiting for it; nothing at the end of the input.
// Ends with "Device I/O error" when DOS refuses the read.
std::optional<std::uint8_t> read_input_byte();

// Returns the next key without waiting: empty when none waits, one byte for a character, 0 and
// the scan code for a known extended key. Ends the program quietly when redirected input is used
// up, and with "Device I/O error" when DOS refuses to read it.
std::string poll_key(const Keyboard& keyboard);

// True when both texts hold the same bytes and have the same length.
bool texts_equal(std::string_view first, std::string_view second);

}  // namespace blanker
