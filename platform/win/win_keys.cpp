/*
 * Turns one console key event into a BIOS key press, a character code with a scan code.
 * translate_key_event drops releases and lone modifiers, then offers the key to cursor_key,
 * function_key and special_key; the first that returns a value decides. A key they pass on is
 * translated from its Unicode character. Nothing is kept between events, so the result depends on
 * the event alone.
 */
#include "win_keys.h"

#include <array>

namespace platform::win {
namespace {

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool enhanced = false;  // a key of the separate cursor block, keypad Enter or keypad "/"
};

// Left and right Ctrl count alike, as do left and right Alt. AltGr arrives as left Ctrl with right
// Alt, so it sets both ctrl and alt.
Modifiers modifiers_of(DWORD state) {
    return Modifiers{(state & SHIFT_PRESSED) != 0, (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0,
                     (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0, (state & ENHANCED_KEY) != 0};
}

// The cursor keys and their scan codes: alone (and with Shift), with Ctrl, with Alt.
struct CursorKey {
    WORD virtual_key;
    std::uint8_t plain;
    std::uint8_t ctrl;
    std::uint8_t alt;
};

// VK_PRIOR and VK_NEXT are Windows' names for Page Up and Page Down. The lookup goes by virtual
// key alone, so the order of the rows is free.
constexpr std::array cursor_keys = {
    CursorKey{VK_HOME, scan::home, scan::ctrl_home, scan::alt_home},
    CursorKey{VK_UP, scan::up, scan::ctrl_up, scan::alt_up},
    CursorKey{VK_PRIOR, scan::page_up, scan::ctrl_page_up, scan::alt_page_up},
    CursorKey{VK_LEFT, scan::left, scan::ctrl_left, scan::alt_left},
    CursorKey{VK_RIGHT, scan::right, scan::ctrl_right, scan::alt_right},
    CursorKey{VK_END, scan::end, scan::ctrl_end, scan::alt_end},
    CursorKey{VK_DOWN, scan::down, scan::ctrl_down, scan::alt_down},
    CursorKey{VK_NEXT, scan::page_down, scan::ctrl_page_down, scan::alt_page_down},
    CursorKey{VK_INSERT, scan::insert, scan::ctrl_insert, scan::alt_insert},
    CursorKey{VK_DELETE, scan::del, scan::ctrl_del, scan::alt_del},
};

std::optional<KeyPress> cursor_key(WORD virtual_key, const Modifiers& held) {
    for (const CursorKey& key : cursor_keys) {
        if (key.virtual_key != virtual_key) {
            continue;
        }
        // Alt is tested before Ctrl, so Ctrl+Alt+Home gives alt_home. The character is 0 here even
        // for the separate cursor block.
        if (held.alt) {
            return KeyPress{0, key.alt};
        }
        const std::uint8_t character = held.enhanced ? grey_key_character : 0;
        return KeyPress{character, held.ctrl ? key.ctrl : key.plain};
    }
    return std::nullopt;
}

std::optional<KeyPress> function_key(WORD virtual_key, const Modifiers& held) {
    // The scan codes must be consecutive under each modifier, as the virtual keys are: Ctrl+F3 has
    // index 2 and gives ctrl_f1 + 2. With several modifiers held, Alt wins over Ctrl and Ctrl over
    // Shift.
    if (virtual_key >= VK_F1 && virtual_key <= VK_F10) {
        const auto index = static_cast<std::uint8_t>(virtual_key - VK_F1);
        const std::uint8_t base = held.alt     ? scan::alt_f1
                                  : held.ctrl  ? scan::ctrl_f1
                                  : held.shift ? scan::shift_f1
                                               : scan::f1;
        return KeyPress{0, static_cast<std::uint8_t>(base + index)};
    }
    // F11 and F12 count from bases of their own, not on from F10's code: Shift+F12 gives shift_f11
    // + 1.
    if (virtual_key == VK_F11 || virtual_key == VK_F12) {
        const auto index = static_cast<std::uint8_t>(virtual_key - VK_F11);
        const std::uint8_t base = held.alt     ? scan::alt_f11
                                  : held.ctrl  ? scan::ctrl_f11
                                  : held.shift ? scan::shift_f11
                                               : scan::f11;
        return KeyPress{0, static_cast<std::uint8_t>(base + index)};
    }
    return std::nullopt;
}

// The keys whose codes depend on the modifiers in ways a character does not tell.
std::optional<KeyPress> special_key(WORD virtual_key, std::uint8_t scan_code, const Modifiers& held) {
    switch (virtual_key) {
        case VK_CANCEL:
            return KeyPress{0, 0};  // Ctrl+Break
        case VK_RETURN:
            if (held.alt) {
                return KeyPress{0, scan::enter};
            }
            return KeyPress{static_cast<std::uint8_t>(held.ctrl ? '\n' : '\r'),
                            held.enhanced ? keypad_scan : scan::enter};
        case VK_ESCAPE:
            return KeyPress{static_cast<std::uint8_t>(held.alt ? 0 : 0x1B), scan::escape};
        case VK_BACK:
            return KeyPress{static_cast<std::uint8_t>(held.alt ? 0 : held.ctrl ? 0x7F : 0x08), scan::backspace};
        case VK_TAB:
            if (held.alt || held.ctrl) {
                return KeyPress{0, held.alt ? scan::alt_tab : scan::ctrl_tab};
            }
            // Shift+Tab differs from Tab only in its character, 0 instead of the tab.
            return KeyPress{static_cast<std::uint8_t>(held.shift ? 0 : '\t'), scan::tab};
        case VK_DIVIDE:
            return held.enhanced ? std::optional(KeyPress{'/', keypad_scan}) : std::nullopt;
        default:
            break;
    }
    // With character 0, Ctrl+2 would otherwise count as no key in translate_key_event.
    if (held.ctrl && !held.alt && virtual_key == '2') {
        return KeyPress{0, scan::ctrl_2};
    }
    if (held.alt && !held.ctrl) {
        // Alt with a letter gives its scan code alone; with the top row's digits, - and = codes
        // of their own.
        if (virtual_key >= '1' && virtual_key <= '9') {
            // Alt+3 gives alt_1 + 2. Virtual key '0' comes before '1', so Alt+0 cannot join this
            // run and has its own test.
            return KeyPress{0, static_cast<std::uint8_t>(scan::alt_1 + (virtual_key - '1'))};
        }
        if (virtual_key == '0') {
            return KeyPress{0, scan::alt_0};
        }
        if (virtual_key == VK_OEM_MINUS || virtual_key == VK_OEM_PLUS) {
            return KeyPress{0, virtual_key == VK_OEM_MINUS ? scan::alt_minus : scan::alt_equals};
        }
        if (virtual_key >= 'A' && virtual_key <= 'Z') {
            return KeyPress{0, scan_code};
        }
    }
    return std::nullopt;
}

// These events can be dropped because the event of the key that follows carries the state of
// Shift, Ctrl and Alt in dwControlKeyState.
bool is_modifier(WORD virtual_key) {
    switch (virtual_key) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
        case VK_LWIN:
        case VK_RWIN:
        case VK_APPS:
            return true;
        default:
            return false;
    }
}

}  // namespace

KeyTranslation translate_key_event(const KEY_EVENT_RECORD& event) {
    if (event.bKeyDown == 0 || is_modifier(event.wVirtualKeyCode)) {
        return {};
    }
    const Modifiers held = modifiers_of(event.dwControlKeyState);
    const auto scan_code = static_cast<std::uint8_t>(event.wVirtualScanCode & 0xFF);
    const wchar_t character = event.uChar.UnicodeChar;
    // AltGr is Ctrl and Alt together: a key that types a character with it types that character.
    const bool alt_graph = held.ctrl && held.alt && character >= 0x20;
    // With a character below 0x20, 0 included, Ctrl+Alt counts as two held modifiers. The tables
    // must run before the character is looked at: Alt+Backspace, say, may carry a character that
    // would hide the modifier.
    if (!alt_graph) {
        if (auto key = cursor_key(event.wVirtualKeyCode, held)) {
            return {key, false};
        }
        if (auto key = function_key(event.wVirtualKeyCode, held)) {
            return {key, false};
        }
        if (auto key = special_key(event.wVirtualKeyCode, scan_code, held)) {
            return {key, false};
        }
    }
    // No table knows the key and it types nothing. It is not marked as refused, so it causes no
    // beep.
    if (character == 0) {
        return {};
    }
    // Ctrl with a letter ends here too: Ctrl+A has character 1 and keeps the scan code of A.
    if (character < 0x80) {
        return {KeyPress{static_cast<std::uint8_t>(character), scan_code}, false};
    }
    if (const std::optional<std::uint8_t> code = cp437_code(character)) {
        // A character typed with a key of its own: the BIOS gives the key's scan code with it.
        return {KeyPress{*code, scan_code}, false};
    }
    return {std::nullopt, true};
}

}  // namespace platform::win
