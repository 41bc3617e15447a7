// PC BIOS keyboard services (interrupt 16h) and the BIOS data bytes that tell the keyboard kind.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// One key from the BIOS keyboard buffer: a character code and a scan code. Ctrl+Break leaves
// character 0 with scan code 0.
struct KeyPress {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;

    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// Which set of keyboard functions is used: 00h/01h or the enhanced 10h/11h.
enum class KeyService : std::uint8_t { standard, enhanced };

// The character code that the enhanced functions give the keys of the separate cursor block
// (the grey arrows, Home, End, PgUp, PgDn, Ins and Del); the standard functions give 0 instead.
constexpr std::uint8_t grey_key_character = 0xE0;

// The scan code that the enhanced functions give keypad Enter and keypad "/".
constexpr std::uint8_t keypad_scan = 0xE0;

// Bit 4 of the keyboard status byte: an enhanced keyboard is present.
constexpr std::uint8_t enhanced_keyboard_bit = 0x10;

// Scan codes of the keys the programs name. An extended key has character 0 (or the grey-key
// character) and is told apart by these.
namespace scan {
constexpr std::uint8_t escape = 0x01;
constexpr std::uint8_t ctrl_2 = 0x03;  // Ctrl+2, the key that types code 0
constexpr std::uint8_t backspace = 0x0E;
constexpr std::uint8_t tab = 0x0F;  // also Shift+Tab, with character 0
constexpr std::uint8_t enter = 0x1C;
constexpr std::uint8_t space = 0x39;
constexpr std::uint8_t f1 = 0x3B;  // F1 to F10 are 3Bh to 44h
constexpr std::uint8_t f10 = 0x44;
constexpr std::uint8_t home = 0x47;
constexpr std::uint8_t up = 0x48;
constexpr std::uint8_t page_up = 0x49;
constexpr std::uint8_t keypad_centre = 0x4C;
constexpr std::uint8_t left = 0x4B;
constexpr std::uint8_t right = 0x4D;
constexpr std::uint8_t end = 0x4F;
constexpr std::uint8_t down = 0x50;
constexpr std::uint8_t page_down = 0x51;
constexpr std::uint8_t insert = 0x52;
constexpr std::uint8_t del = 0x53;
constexpr std::uint8_t shift_f1 = 0x54;  // Shift+F1 to Shift+F10 are 54h to 5Dh
constexpr std::uint8_t ctrl_f1 = 0x5E;   // Ctrl+F1 to Ctrl+F10 are 5Eh to 67h
constexpr std::uint8_t alt_f1 = 0x68;    // Alt+F1 to Alt+F10 are 68h to 71h
constexpr std::uint8_t alt_f10 = 0x71;
constexpr std::uint8_t ctrl_print_screen = 0x72;
constexpr std::uint8_t ctrl_left = 0x73;
constexpr std::uint8_t ctrl_right = 0x74;
constexpr std::uint8_t ctrl_end = 0x75;
constexpr std::uint8_t ctrl_page_down = 0x76;
constexpr std::uint8_t ctrl_home = 0x77;
constexpr std::uint8_t alt_1 = 0x78;  // Alt+1 to Alt+9 are 78h to 80h, Alt+0 is 81h
constexpr std::uint8_t alt_0 = 0x81;
constexpr std::uint8_t alt_minus = 0x82;
constexpr std::uint8_t alt_equals = 0x83;
constexpr std::uint8_t ctrl_page_up = 0x84;
constexpr std::uint8_t f11 = 0x85;
constexpr std::uint8_t f12 = 0x86;
constexpr std::uint8_t shift_f11 = 0x87;
constexpr std::uint8_t shift_f12 = 0x88;
constexpr std::uint8_t ctrl_f11 = 0x89;
constexpr std::uint8_t ctrl_f12 = 0x8A;
constexpr std::uint8_t alt_f11 = 0x8B;
constexpr std::uint8_t alt_f12 = 0x8C;
constexpr std::uint8_t ctrl_up = 0x8D;
constexpr std::uint8_t ctrl_down = 0x91;
constexpr std::uint8_t ctrl_insert = 0x92;
constexpr std::uint8_t ctrl_del = 0x93;
constexpr std::uint8_t ctrl_tab = 0x94;
constexpr std::uint8_t alt_home = 0x97;
constexpr std::uint8_t alt_up = 0x98;
constexpr std::uint8_t alt_page_up = 0x99;
constexpr std::uint8_t alt_left = 0x9B;
constexpr std::uint8_t alt_right = 0x9D;
constexpr std::uint8_t alt_end = 0x9F;
constexpr std::uint8_t alt_down = 0xA0;
constexpr std::uint8_t alt_page_down = 0xA1;
constexpr std::uint8_t alt_insert = 0xA2;
constexpr std::uint8_t alt_del = 0xA3;
constexpr std::uint8_t alt_tab = 0xA5;
}  // namespace scan

// Function 01h or 11h: the key at the head of the buffer, left there; nothing when none waits.
// The host machine ends the program with TerminationRequest when asked to end while it waits.
std::optional<KeyPress> peek_key(KeyService service);

// Function 00h or 10h: waits for a key and takes it from the buffer. The host machine ends the
// program with TerminationRequest when asked to end while it waits.
KeyPress read_key(KeyService service);

// The machine model byte at F000:FFFE.
std::uint8_t machine_model_byte();

// The BIOS keyboard status byte at 0040:0096 (bit 4: an enhanced keyboard is present).
std::uint8_t keyboard_status_byte();

}  // namespace platform
