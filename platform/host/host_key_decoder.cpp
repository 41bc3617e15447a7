#include "host_key_decoder.h"

#include <algorithm>
#include <array>

#include "host_character_set.h"
#include "host_cp437.h"
#include "host_mouse_reports.h"

namespace platform::host {

namespace {

constexpr std::uint8_t escape_byte = 0x1B;
constexpr std::uint8_t delete_byte = 0x7F;

// A sequence this long without its final byte is garbage, not a key still arriving.
constexpr std::size_t longest_sequence = 32;

// The modifier keys held with a key, as xterm counts them in its modifier parameter (the
// parameter is 1 plus these bits; Meta counts as Alt).
struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

Modifiers modifiers_from_parameter(int parameter) {
    const int bits = parameter > 1 ? parameter - 1 : 0;
    return Modifiers{(bits & 1) != 0, (bits & 2) != 0 || (bits & 8) != 0, (bits & 4) != 0};
}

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

constexpr KeyPress keypad_enter{13, keypad_scan};
constexpr KeyPress shift_tab{0, scan::tab};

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

DecodedKey decoded(std::size_t length, std::optional<KeyPress> key) {
    if (key) {
        return DecodedKey{DecodeOutcome::key, length, *key, {}};
    }
    return DecodedKey{DecodeOutcome::dropped, length, {}, {}};
}

DecodedKey incomplete() { return DecodedKey{DecodeOutcome::incomplete, 0, {}, {}}; }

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

// Decodes "Esc [ parameters final": the xterm forms of the cursor and function keys, with the
// modifier as second parameter (CSI 1;5D is Ctrl+Left). Other sequences are dropped whole.
DecodedKey decode_csi(std::span<const std::uint8_t> input, MoreInput more) {
    std::size_t at = 2;
    // The Linux console sends F1 to F5 as Esc [ [ A to Esc [ [ E.
    if (input.size() > 2 && input[2] == '[') {
        if (input.size() == 3) {
            return more == MoreInput::may_follow ? incomplete() : decoded(3, std::nullopt);
        }
        const std::uint8_t letter = input[3];
        if (letter >= 'A' && letter <= 'E') {
            return decoded(4, function_key(letter - 'A' + 1, {}));
        }
        return decoded(3, std::nullopt);
    }
    std::vector<int> parameters{0};
    bool plain = true;  // only digits and ";" so far
    while (at < input.size() && input[at] >= 0x30 && input[at] <= 0x3F) {
        const std::uint8_t byte = input[at];
        if (byte >= '0' && byte <= '9') {
            parameters.back() = std::min(parameters.back() * 10 + (byte - '0'), 9999);
        } else if (byte == ';') {
            parameters.push_back(0);
        } else {
            plain = false;
        }
        ++at;
    }
    while (at < input.size() && input[at] >= 0x20 && input[at] <= 0x2F) {
        plain = false;
        ++at;
    }
    if (at == input.size()) {
        if (more == MoreInput::may_follow && at < longest_sequence) {
            return incomplete();
        }
        return decoded(at, std::nullopt);
    }
    const std::uint8_t final_byte = input[at];
    if (final_byte < 0x40 || final_byte > 0x7E) {
        // Not a sequence after all: drop what was taken as one, the rest is typed.
        return decoded(at, std::nullopt);
    }
    const std::size_t length = at + 1;
    if (!plain) {
        return decoded(length, std::nullopt);
    }
    const Modifiers modifiers = modifiers_from_parameter(parameters.size() > 1 ? parameters[1] : 1);
    if (const auto key = cursor_final(final_byte)) {
        return decoded(length, cursor_key(*key, modifiers));
    }
    if (const int number = function_final(final_byte); number != 0) {
        return decoded(length, function_key(number, modifiers));
    }
    if (final_byte == 'Z') {
        return decoded(length, shift_tab);
    }
    if (final_byte == '~') {
        return decoded(length, tilde_key(parameters[0], modifiers));
    }
    return decoded(length, std::nullopt);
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

// Decodes "Esc O final", optionally with a modifier digit before the final (Esc O 5 P).
DecodedKey decode_ss3(std::span<const std::uint8_t> input, MoreInput more) {
    std::size_t at = 2;
    int modifier = 1;
    while (at < input.size() && input[at] >= '0' && input[at] <= '9' && at < 4) {
        modifier = input[at] - '0';
        ++at;
    }
    if (at == input.size()) {
        if (more == MoreInput::may_follow) {
            return incomplete();
        }
        // Nothing came after Esc O: that was Alt+O.
        return at == 2 ? decoded(2, alt_key('o')) : decoded(at, std::nullopt);
    }
    const std::uint8_t final_byte = input[at];
    if (final_byte < 0x40 || final_byte > 0x7E) {
        return at == 2 ? decoded(2, alt_key('o')) : decoded(at, std::nullopt);
    }
    const std::size_t length = at + 1;
    const Modifiers modifiers = modifiers_from_parameter(modifier);
    if (const auto key = cursor_final(final_byte)) {
        return decoded(length, cursor_key(*key, modifiers));
    }
    if (const int number = function_final(final_byte); number != 0) {
        return decoded(length, function_key(number, modifiers));
    }
    return decoded(length, keypad_final(final_byte));
}

// A typed character as the keys of its code page 437 text, or refused with the beep.
DecodedKey typed_character(std::size_t length, char32_t character) {
    const std::string text = cp437_text_of_typed(character);
    if (text.empty()) {
        return decoded(length, refused_character_key);
    }
    auto key_of = [](char byte) {
        const auto code = static_cast<std::uint8_t>(byte);
        return KeyPress{code, code < 0x80 ? us_scan_code(code) : std::uint8_t{0}};
    };
    DecodedKey result = decoded(length, key_of(text[0]));
    for (std::size_t at = 1; at < text.size(); ++at) {
        result.then.push_back(key_of(text[at]));
    }
    return result;
}

// Decodes a character of another set than UTF-8, through the set's converter.
DecodedKey decode_in_set(const CharacterSet& set, std::span<const std::uint8_t> input, MoreInput more) {
    const TypedCharacter typed = read_typed_character(set, input, more == MoreInput::may_follow);
    switch (typed.outcome) {
        case TypedCharacter::Outcome::character:
            return typed_character(typed.length, typed.character);
        case TypedCharacter::Outcome::incomplete:
            return incomplete();
        case TypedCharacter::Outcome::invalid:
            break;
    }
    return decoded(typed.length, std::nullopt);
}

// Decodes a UTF-8 character into its code page 437 byte.
DecodedKey decode_utf8(std::span<const std::uint8_t> input, MoreInput more) {
    const std::uint8_t lead = input[0];
    std::size_t length = 0;
    char32_t character = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return decoded(1, std::nullopt);
    }
    for (std::size_t at = 1; at < length; ++at) {
        if (at == input.size()) {
            return more == MoreInput::may_follow ? incomplete() : decoded(at, std::nullopt);
        }
        const std::uint8_t byte = input[at];
        const std::uint8_t first_low = at == 1 ? low : 0x80;
        const std::uint8_t first_high = at == 1 ? high : 0xBF;
        if (byte < first_low || byte > first_high) {
            return decoded(at, std::nullopt);
        }
        character = (character << 6) | (byte & 0x3F);
    }
    return typed_character(length, character);
}

// Decodes what begins with Esc and is not one of the terminal's own key strings.
DecodedKey decode_escape(std::span<const std::uint8_t> input, MoreInput more) {
    if (input.size() == 1) {
        return more == MoreInput::may_follow ? incomplete() : decoded(1, control_key(escape_byte));
    }
    const std::uint8_t next = input[1];
    if (next == '[') {
        if (input.size() == 2 && more == MoreInput::none) {
            return decoded(2, alt_key('['));
        }
        return decode_csi(input, more);
    }
    if (next == 'O') {
        return decode_ss3(input, more);
    }
    // Alt with a key: the terminal sends Esc before the key's own byte. Esc before a control
    // byte or a character beyond ASCII is the Esc key, and the next byte a key of its own.
    if ((next >= 0x20 && next < delete_byte) || next == delete_byte || next == 9 || next == 13) {
        const std::uint8_t lower = next >= 'A' && next <= 'Z' ? static_cast<std::uint8_t>(next - 'A' + 'a') : next;
        return decoded(2, alt_key(lower));
    }
    return decoded(1, control_key(escape_byte));
}

bool starts_with(std::span<const std::uint8_t> input, std::string_view bytes) {
    return input.size() >= bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), input.begin(),
                      [](char b, std::uint8_t i) { return static_cast<std::uint8_t>(b) == i; });
}

bool is_proper_prefix_of(std::span<const std::uint8_t> input, std::string_view bytes) {
    return input.size() < bytes.size() && starts_with(std::span(input), bytes.substr(0, input.size()));
}

// A terminfo name and the key it names.
struct NamedKeyString {
    std::string name;
    std::optional<KeyPress> key;
};

std::vector<NamedKeyString> terminfo_key_names() {
    std::vector<NamedKeyString> names;
    const std::array<std::pair<const char*, CursorKey>, 12> plain{{
        {"kcuu1", CursorKey::up},
        {"kcud1", CursorKey::down},
        {"kcub1", CursorKey::left},
        {"kcuf1", CursorKey::right},
        {"khome", CursorKey::home},
        {"kend", CursorKey::end},
        {"kpp", CursorKey::page_up},
        {"knp", CursorKey::page_down},
        {"kich1", CursorKey::insert},
        {"kdch1", CursorKey::del},
        {"kb2", CursorKey::centre},
        {"kbeg", CursorKey::centre},
    }};
    for (const auto& [name, key] : plain) {
        names.push_back({name, cursor_key(key, {})});
    }
    names.push_back({"kri", cursor_key(CursorKey::up, {.shift = true})});
    names.push_back({"kind", cursor_key(CursorKey::down, {.shift = true})});
    // The extended names: kLFT for Shift+Left, kLFT3 to kLFT8 with the modifier parameter.
    const std::array<std::pair<const char*, CursorKey>, 11> extended{{
        {"kUP", CursorKey::up},
        {"kDN", CursorKey::down},
        {"kLFT", CursorKey::left},
        {"kRIT", CursorKey::right},
        {"kHOM", CursorKey::home},
        {"kEND", CursorKey::end},
        {"kPRV", CursorKey::page_up},
        {"kNXT", CursorKey::page_down},
        {"kIC", CursorKey::insert},
        {"kDC", CursorKey::del},
        {"kBEG", CursorKey::centre},
    }};
    for (const auto& [name, key] : extended) {
        names.push_back({name, cursor_key(key, {.shift = true})});
        for (int parameter = 3; parameter <= 8; ++parameter) {
            names.push_back({std::string(name) + std::to_string(parameter),
                             cursor_key(key, modifiers_from_parameter(parameter))});
        }
    }
    // kf1 to kf12 alone, kf13 to kf24 with Shift, then Ctrl, Ctrl+Shift, Alt, Alt+Shift.
    const std::array<Modifiers, 6> groups{
        Modifiers{},
        Modifiers{.shift = true},
        Modifiers{.ctrl = true},
        Modifiers{.shift = true, .ctrl = true},
        Modifiers{.alt = true},
        Modifiers{.shift = true, .alt = true},
    };
    for (int number = 1; number <= 63; ++number) {
        names.push_back(
            {"kf" + std::to_string(number), function_key((number - 1) % 12 + 1, groups[(number - 1) / 12])});
    }
    names.push_back({"kcbt", shift_tab});
    names.push_back({"kent", keypad_enter});
    return names;
}

}  // namespace

std::vector<std::string> key_capability_names() {
    std::vector<std::string> names;
    for (auto& named : terminfo_key_names()) {
        names.push_back(std::move(named.name));
    }
    return names;
}

KeyDecoder make_key_decoder(const TerminfoLookup& lookup) {
    KeyDecoder decoder;
    for (const auto& [name, key] : terminfo_key_names()) {
        const auto bytes = lookup(name);
        if (!bytes || bytes->size() < 2 || static_cast<std::uint8_t>((*bytes)[0]) != escape_byte) {
            continue;
        }
        // The first name that gives a string keeps it (kind and kDN are the same key).
        const bool known = std::any_of(decoder.strings.begin(), decoder.strings.end(),
                                       [&](const KeyString& s) { return s.bytes == *bytes; });
        if (!known) {
            decoder.strings.push_back({name, *bytes, key});
        }
    }
    return decoder;
}

DecodedKey decode_key(const KeyDecoder& decoder, std::span<const std::uint8_t> input, MoreInput more) {
    if (input.empty()) {
        return incomplete();
    }
    const std::uint8_t first = input[0];
    if (first == escape_byte) {
        if (const std::optional<DecodedKey> report = decode_mouse_report(decoder, input, more)) {
            return *report;
        }
        const KeyString* longest = nullptr;
        bool longer_possible = false;
        for (const KeyString& string : decoder.strings) {
            if (starts_with(input, string.bytes)) {
                if (longest == nullptr || string.bytes.size() > longest->bytes.size()) {
                    longest = &string;
                }
            } else if (is_proper_prefix_of(input, string.bytes)) {
                longer_possible = true;
            }
        }
        if (longer_possible && more == MoreInput::may_follow) {
            return incomplete();
        }
        if (longest != nullptr) {
            return decoded(longest->bytes.size(), longest->key);
        }
        return decode_escape(input, more);
    }
    if (first < 0x20 || first == delete_byte) {
        return decoded(1, control_key(first));
    }
    if (first < 0x80) {
        return decoded(1, KeyPress{first, us_scan_code(first)});
    }
    if (decoder.characters && !decoder.characters->utf8) {
        return decode_in_set(*decoder.characters, input, more);
    }
    return decode_utf8(input, more);
}

}  // namespace platform::host
