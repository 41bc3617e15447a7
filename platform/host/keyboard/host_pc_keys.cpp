#include "keyboard/host_pc_keys.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace platform::host {

namespace {

constexpr std::uint8_t escape_byte = 0x1B;
constexpr std::uint8_t delete_byte = 0x7F;

}  // namespace

Modifiers modifiers_from_parameter(int parameter) {
    const int bits = parameter > 1 ? parameter - 1 : 0;
    return Modifiers{(bits & 1) != 0, (bits & 2) != 0 || (bits & 8) != 0, (bits & 4) != 0};
}


// What the PC gives a cursor key: its scan code alone, with Ctrl, with Alt. The BIOS looks at
// Alt first, then Ctrl; Shift leaves these keys as they are.
struct CursorCodes {
    std::uint8_t plain;
    std::uint8_t ctrl;
    std::uint8_t alt;
};

constexpr std::array<CursorCodes, 11> cursor_codes{
    CursorCodes{scan::up, scan::ctrl_up, scan::alt_up},
    CursorCodes{scan::down, scan::ctrl_down, scan::alt_down},
    CursorCodes{scan::left, scan::ctrl_left, scan::alt_left},
    CursorCodes{scan::right, scan::ctrl_right, scan::alt_right},
    CursorCodes{scan::home, scan::ctrl_home, scan::alt_home},
    CursorCodes{scan::end, scan::ctrl_end, scan::alt_end},
    CursorCodes{scan::page_up, scan::ctrl_page_up, scan::alt_page_up},
    CursorCodes{scan::page_down, scan::ctrl_page_down, scan::alt_page_down},
    CursorCodes{scan::insert, scan::ctrl_insert, scan::alt_insert},
    CursorCodes{scan::del, scan::ctrl_del, scan::alt_del},
    CursorCodes{scan::keypad_centre, 0x8F, 0},
};

// The PC key of a cursor key. Terminals do not tell the separate cursor block from the keypad,
// so these are the grey keys, which the enhanced functions give the grey-key character; the
// keypad centre is on the keypad and has none.
std::optional<KeyPress> cursor_key(CursorKey key, Modifiers modifiers) {
    const CursorCodes& codes = cursor_codes[static_cast<std::size_t>(key)];
    if (key == CursorKey::del && modifiers.ctrl && !modifiers.alt) {
        return break_key;
    }
    const std::uint8_t character = key == CursorKey::centre ? 0 : grey_key_character;
    if (modifiers.alt) {
        if (codes.alt == 0) {
            return std::nullopt;
        }
        return KeyPress{0, codes.alt};
    }
    if (modifiers.ctrl) {
        return KeyPress{character, codes.ctrl};
    }
    return KeyPress{character, codes.plain};
}

// The PC key of function key number 1 to 12.
KeyPress function_key(int number, Modifiers modifiers) {
    if (number <= 10) {
        const auto offset = static_cast<std::uint8_t>(number - 1);
        if (modifiers.alt) {
            return KeyPress{0, static_cast<std::uint8_t>(scan::alt_f1 + offset)};
        }
        if (modifiers.ctrl) {
            return KeyPress{0, static_cast<std::uint8_t>(scan::ctrl_f1 + offset)};
        }
        if (modifiers.shift) {
            return KeyPress{0, static_cast<std::uint8_t>(scan::shift_f1 + offset)};
        }
        return KeyPress{0, static_cast<std::uint8_t>(scan::f1 + offset)};
    }
    const auto offset = static_cast<std::uint8_t>(number - 11);
    if (modifiers.alt) {
        return KeyPress{0, static_cast<std::uint8_t>(scan::alt_f11 + offset)};
    }
    if (modifiers.ctrl) {
        return KeyPress{0, static_cast<std::uint8_t>(scan::ctrl_f11 + offset)};
    }
    if (modifiers.shift) {
        return KeyPress{0, static_cast<std::uint8_t>(scan::shift_f11 + offset)};
    }
    return KeyPress{0, static_cast<std::uint8_t>(scan::f11 + offset)};
}


// The scan code of the key that types an ASCII character on the PC's US keyboard; 0 for none.
std::uint8_t us_scan_code(std::uint8_t character) {
    static constexpr std::string_view number_row = "1234567890-=";
    static constexpr std::string_view shifted_number_row = "!@#$%^&*()_+";
    static constexpr std::string_view top_row = "qwertyuiop[]";
    static constexpr std::string_view shifted_top_row = "QWERTYUIOP{}";
    static constexpr std::string_view home_row = "asdfghjkl;'`";
    static constexpr std::string_view shifted_home_row = "ASDFGHJKL:\"~";
    static constexpr std::string_view bottom_row = "\\zxcvbnm,./";
    static constexpr std::string_view shifted_bottom_row = "|ZXCVBNM<>?";
    const char c = static_cast<char>(character);
    auto in = [c](std::string_view row, std::uint8_t first) -> std::uint8_t {
        const auto at = row.find(c);
        return at == std::string_view::npos ? 0 : static_cast<std::uint8_t>(first + at);
    };
    for (const auto& [row, first] :
         {std::pair{number_row, 0x02}, std::pair{shifted_number_row, 0x02}, std::pair{top_row, 0x10},
          std::pair{shifted_top_row, 0x10}, std::pair{home_row, 0x1E}, std::pair{shifted_home_row, 0x1E},
          std::pair{bottom_row, 0x2B}, std::pair{shifted_bottom_row, 0x2B}}) {
        if (const std::uint8_t code = in(row, static_cast<std::uint8_t>(first)); code != 0) {
            return code;
        }
    }
    return c == ' ' ? scan::space : 0;
}

// The PC key of a control byte as a terminal sends it. Byte 0 is Ctrl+2; Backspace arrives as
// DEL or as Ctrl+H, and both are the PC's Backspace.
KeyPress control_key(std::uint8_t byte) {
    switch (byte) {
        case 0:
            return KeyPress{0, scan::ctrl_2};
        case 8:
        case delete_byte:
            return KeyPress{8, scan::backspace};
        case 9:
            return KeyPress{9, scan::tab};
        case 13:
            return KeyPress{13, scan::enter};
        case escape_byte:
            return KeyPress{escape_byte, scan::escape};
        case 28:
            return KeyPress{28, 0x2B};
        case 29:
            return KeyPress{29, 0x1B};
        case 30:
            return KeyPress{30, 0x07};
        case 31:
            return KeyPress{31, 0x0C};
        default:
            // Ctrl with a letter: the code of the letter's place in the alphabet, its key's scan code.
            return KeyPress{byte, us_scan_code(static_cast<std::uint8_t>('a' + byte - 1))};
    }
}

// The PC key of Alt held with an ASCII key: the digits, "-" and "=" have codes of their own, the
// other keys give their scan code with character 0 (most of which the programs drop).
std::optional<KeyPress> alt_key(std::uint8_t character) {
    if (character >= '1' && character <= '9') {
        return KeyPress{0, static_cast<std::uint8_t>(scan::alt_1 + (character - '1'))};
    }
    switch (character) {
        case '0':
            return KeyPress{0, scan::alt_0};
        case '-':
            return KeyPress{0, scan::alt_minus};
        case '=':
            return KeyPress{0, scan::alt_equals};
        case ' ':
            return KeyPress{' ', scan::space};
        case delete_byte:
            return KeyPress{0, scan::backspace};
        case 9:
            return KeyPress{0, scan::alt_tab};
        case 13:
            return KeyPress{0, scan::enter};
        default:
            break;
    }
    if (const std::uint8_t code = us_scan_code(character); code != 0) {
        return KeyPress{0, code};
    }
    return std::nullopt;
}
// The key of a CSI or SS3 final byte that names a cursor key; nothing for other finals.
std::optional<CursorKey> cursor_final(std::uint8_t final_byte) {
    switch (final_byte) {
        case 'A':
            return CursorKey::up;
        case 'B':
            return CursorKey::down;
        case 'C':
            return CursorKey::right;
        case 'D':
            return CursorKey::left;
        case 'H':
            return CursorKey::home;
        case 'F':
            return CursorKey::end;
        case 'E':
            return CursorKey::centre;
        default:
            return std::nullopt;
    }
}

// The function key number of a CSI or SS3 final byte: P to S are F1 to F4.
int function_final(std::uint8_t final_byte) {
    return final_byte >= 'P' && final_byte <= 'S' ? final_byte - 'P' + 1 : 0;
}

// The key of "CSI number ~" in the vt220 numbering that xterm uses.
std::optional<KeyPress> tilde_key(int number, Modifiers modifiers) {
    switch (number) {
        case 1:
        case 7:
            return cursor_key(CursorKey::home, modifiers);
        case 2:
            return cursor_key(CursorKey::insert, modifiers);
        case 3:
            return cursor_key(CursorKey::del, modifiers);
        case 4:
        case 8:
            return cursor_key(CursorKey::end, modifiers);
        case 5:
            return cursor_key(CursorKey::page_up, modifiers);
        case 6:
            return cursor_key(CursorKey::page_down, modifiers);
        default:
            break;
    }
    static constexpr std::array<int, 12> function_numbers{11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    const auto at = std::find(function_numbers.begin(), function_numbers.end(), number);
    if (at == function_numbers.end()) {
        return std::nullopt;
    }
    return function_key(static_cast<int>(at - function_numbers.begin()) + 1, modifiers);
}

// The keypad keys that application keypad mode sends as "Esc O letter".
std::optional<KeyPress> keypad_final(std::uint8_t final_byte) {
    static constexpr std::array<std::uint8_t, 10> digit_scans{0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                              0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (final_byte >= 'p' && final_byte <= 'y') {
        return KeyPress{static_cast<std::uint8_t>('0' + (final_byte - 'p')), digit_scans[final_byte - 'p']};
    }
    switch (final_byte) {
        case 'M':
            return keypad_enter;
        case 'o':
            return KeyPress{'/', keypad_scan};
        case 'j':
            return KeyPress{'*', 0x37};
        case 'm':
            return KeyPress{'-', 0x4A};
        case 'k':
            return KeyPress{'+', 0x4E};
        case 'n':
            return KeyPress{'.', 0x53};
        default:
            return std::nullopt;
    }
}

}  // namespace platform::host
