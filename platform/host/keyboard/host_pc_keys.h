// The PC's key events for the keys a terminal names: the cursor and function keys with their
// modifiers, the control bytes, Alt with a key, the keypad, and the scan codes of the US keyboard
// (host_pc_keys.cpp). The key decoder reads the terminal's bytes; these give it the PC's codes.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/keyboard.h"

namespace platform::host {

// The modifier keys held with a key, as xterm counts them in its modifier parameter (the
// parameter is 1 plus these bits; Meta counts as Alt).
struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

// The keys of the cursor block and the keypad centre, which terminals send as sequences.
enum class CursorKey : std::uint8_t {
    up,
    down,
    left,
    right,
    home,
    end,
    page_up,
    page_down,
    insert,
    del,
    centre,
};

// The key event of Ctrl+Break. A terminal cannot send the PC's Break key, so the host takes
// Ctrl+Del for it: on the PC, Ctrl+Del is an extended key that the programs drop, so nothing
// is lost by giving it this meaning.
constexpr KeyPress break_key{0, 0};

constexpr KeyPress keypad_enter{13, keypad_scan};
constexpr KeyPress shift_tab{0, scan::tab};

Modifiers modifiers_from_parameter(int parameter);

// The PC key of a cursor key. Terminals do not tell the separate cursor block from the keypad,
// so these are the grey keys, which the enhanced functions give the grey-key character; the
// keypad centre is on the keypad and has none.
std::optional<KeyPress> cursor_key(CursorKey key, Modifiers modifiers);

// The PC key of function key number 1 to 12.
KeyPress function_key(int number, Modifiers modifiers);

// The scan code of the key that types an ASCII character on the PC's US keyboard; 0 for none.
std::uint8_t us_scan_code(std::uint8_t character);

// The PC key of a control byte as a terminal sends it. Byte 0 is Ctrl+2; Backspace arrives as
// DEL or as Ctrl+H, and both are the PC's Backspace.
KeyPress control_key(std::uint8_t byte);

// The PC key of Alt held with an ASCII key: the digits, "-" and "=" have codes of their own, the
// other keys give their scan code with character 0 (most of which the programs drop).
std::optional<KeyPress> alt_key(std::uint8_t character);

// The key of a CSI or SS3 final byte that names a cursor key; nothing for other finals.
std::optional<CursorKey> cursor_final(std::uint8_t final_byte);

// The function key number of a CSI or SS3 final byte: P to S are F1 to F4.
int function_final(std::uint8_t final_byte);

// The key of "CSI number ~" in the vt220 numbering that xterm uses.
std::optional<KeyPress> tilde_key(int number, Modifiers modifiers);

// The keypad keys that application keypad mode sends as "Esc O letter".
std::optional<KeyPress> keypad_final(std::uint8_t final_byte);

}  // namespace platform::host
