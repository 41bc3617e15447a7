#include "keyboard/host_key_decoder.h"

#include <algorithm>
#include <array>

#include "terminal/host_character_set.h"
#include "terminal/host_cp437.h"
#include "keyboard/host_pc_keys.h"
#include "terminal/host_terminal_sequences.h"

namespace platform::host {

namespace {

constexpr std::uint8_t escape_byte = 0x1B;
constexpr std::uint8_t delete_byte = 0x7F;

// The highest modifier parameter xterm sends (1 plus Shift, Alt, Ctrl and Meta); a larger second
// parameter belongs to an answer (a cursor position report, CSI row;column R), not to a key.
constexpr int highest_modifier_parameter = 16;


DecodedKey decoded(std::size_t length, std::optional<KeyPress> key) {
    if (key) {
        return DecodedKey{DecodeOutcome::key, length, *key, {}, {}};
    }
    return DecodedKey{DecodeOutcome::dropped, length, {}, {}, {}};
}

DecodedKey incomplete(const SequenceState& rest = {}) {
    return DecodedKey{DecodeOutcome::incomplete, 0, {}, {}, rest};
}

// Bytes dropped with the rest of their sequence still to come.
DecodedKey dropped_with_rest(std::size_t length, const SequenceState& rest) {
    return DecodedKey{DecodeOutcome::dropped, length, {}, {}, rest};
}

// The parameters of a control sequence when they are numbers and ";" alone (a number left out
// is 0); nothing when they hold any other byte, which no key sequence does.
std::optional<std::vector<int>> plain_parameters(std::span<const std::uint8_t> bytes) {
    std::vector<int> parameters{0};
    for (const std::uint8_t byte : bytes) {
        if (byte >= '0' && byte <= '9') {
            parameters.back() = std::min(parameters.back() * 10 + (byte - '0'), 9999);
        } else if (byte == ';') {
            parameters.push_back(0);
        } else {
            return std::nullopt;
        }
    }
    return parameters;
}

// The modifiers of a key sequence's parameters: at most two, the first 1 or left out where the
// final names the key; nothing for parameters that no key sends.
std::optional<Modifiers> key_modifiers(const std::vector<int>& parameters, bool first_names_the_key) {
    if (parameters.size() > 2 || (!first_names_the_key && parameters[0] > 1)) {
        return std::nullopt;
    }
    const int modifier = parameters.size() == 2 ? parameters[1] : 1;
    if (modifier > highest_modifier_parameter) {
        return std::nullopt;
    }
    return modifiers_from_parameter(modifier);
}

// The key of "Esc [ parameters final": the xterm forms of the cursor and function keys, with the
// modifier as second parameter (CSI 1;5D is Ctrl+Left); nothing for every other control sequence.
std::optional<KeyPress> control_sequence_key(std::span<const std::uint8_t> parameter_bytes,
                                             std::uint8_t final_byte) {
    const std::optional<std::vector<int>> parameters = plain_parameters(parameter_bytes);
    if (!parameters) {
        return std::nullopt;
    }
    const std::optional<Modifiers> modifiers = key_modifiers(*parameters, final_byte == '~');
    if (!modifiers) {
        return std::nullopt;
    }
    if (const auto key = cursor_final(final_byte)) {
        return cursor_key(*key, *modifiers);
    }
    if (const int number = function_final(final_byte); number != 0) {
        return function_key(number, *modifiers);
    }
    if (final_byte == 'Z') {
        return shift_tab;
    }
    if (final_byte == '~') {
        return tilde_key((*parameters)[0], *modifiers);
    }
    return std::nullopt;
}

// The key of "Esc O final", with a modifier number before the final (Esc O 5 P) in the old
// xterm form.
std::optional<KeyPress> single_shift_key(std::span<const std::uint8_t> modifier_digits, std::uint8_t final_byte) {
    const std::optional<std::vector<int>> modifier = plain_parameters(modifier_digits);
    const int parameter = modifier_digits.empty() ? 1 : (*modifier)[0];
    if (parameter > highest_modifier_parameter) {
        return std::nullopt;
    }
    const Modifiers modifiers = modifiers_from_parameter(parameter);
    if (const auto key = cursor_final(final_byte)) {
        return cursor_key(*key, modifiers);
    }
    if (const int number = function_final(final_byte); number != 0) {
        return function_key(number, modifiers);
    }
    return keypad_final(final_byte);
}

// The key of a whole sequence ("Esc", its introducer, its bytes); nothing for the sequences that
// are no key: strings, mouse reports, answers, marks.
std::optional<KeyPress> sequence_key(SequenceForm form, std::span<const std::uint8_t> sequence) {
    const std::uint8_t final_byte = sequence.back();
    const auto between = sequence.subspan(2, sequence.size() - 3);
    switch (form) {
        case SequenceForm::control:
            return control_sequence_key(between, final_byte);
        case SequenceForm::single_shift:
            return single_shift_key(between, final_byte);
        case SequenceForm::linux_function:
            // The Linux console sends F1 to F5 as Esc [ [ A to Esc [ [ E.
            if (final_byte >= 'A' && final_byte <= 'E') {
                return function_key(final_byte - 'A' + 1, {});
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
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

// Decodes a typed character of the terminal's set (UTF-8 when the decoder names none); bytes
// that are no character are refused like a character the code page lacks.
DecodedKey decode_typed(const KeyDecoder& decoder, std::span<const std::uint8_t> input, MoreInput more) {
    static const CharacterSet utf8_set;
    const CharacterSet& set = decoder.characters ? *decoder.characters : utf8_set;
    const TypedCharacter typed = read_typed_character(set, input, more == MoreInput::may_follow);
    switch (typed.outcome) {
        case TypedCharacter::Outcome::character:
            return typed_character(typed.length, typed.character);
        case TypedCharacter::Outcome::incomplete:
            return incomplete();
        case TypedCharacter::Outcome::invalid:
            break;
    }
    return decoded(typed.length, refused_character_key);
}

// Alt with a key: the terminal sends Esc before the key's own byte. Esc before a control byte or
// a character beyond ASCII is the Esc key, and the next byte a key of its own.
DecodedKey decode_alt_key(std::span<const std::uint8_t> input) {
    const std::uint8_t next = input[1];
    if ((next >= 0x20 && next <= delete_byte) || next == 9 || next == 13) {
        const std::uint8_t lower = next >= 'A' && next <= 'Z' ? static_cast<std::uint8_t>(next - 'A' + 'a') : next;
        return decoded(2, alt_key(lower));
    }
    return decoded(1, control_key(escape_byte));
}

// Whether the terminal sends X10 mouse reports that can be told from its keys: not when one of
// its own key strings is "Esc [ M" (F1 on some consoles).
bool sends_x10_reports(const KeyDecoder& decoder) {
    return std::none_of(decoder.strings.begin(), decoder.strings.end(),
                        [](const KeyString& s) { return s.bytes == "\x1b[M"; });
}

// Decodes what begins with Esc and the introducer of a sequence. Until a byte after the two has
// come, they wait for the escape timeout and are then Alt with the introducer's key; from there on
// the sequence is taken whole, however long it is and however long its bytes pause.
DecodedKey decode_sequence(const KeyDecoder& decoder, std::span<const std::uint8_t> input, MoreInput more) {
    const SequenceState begun = begin_sequence(input[1], sends_x10_reports(decoder));
    const auto kept = input.first(std::min(input.size(), longest_kept_sequence));
    const SequenceScan scan = scan_sequence(begun, kept.subspan(2), more == MoreInput::may_follow);
    const std::size_t length = 2 + scan.length;
    switch (scan.outcome) {
        case SequenceScan::Outcome::complete:
            return decoded(length, sequence_key(scan.state.form, input.first(length)));
        case SequenceScan::Outcome::broken:
            return scan.length == 0 ? decode_alt_key(input) : decoded(length, std::nullopt);
        case SequenceScan::Outcome::going_on:
            break;
    }
    if (kept.size() == longest_kept_sequence) {
        return dropped_with_rest(length, scan.state);
    }
    if (more == MoreInput::may_follow) {
        return incomplete();
    }
    return input.size() == 2 ? decode_alt_key(input) : dropped_with_rest(length, scan.state);
}

// Decodes what begins with Esc and is not one of the terminal's own key strings.
DecodedKey decode_escape(const KeyDecoder& decoder, std::span<const std::uint8_t> input, MoreInput more) {
    if (input.size() == 1) {
        return more == MoreInput::may_follow ? incomplete() : decoded(1, control_key(escape_byte));
    }
    if (begin_sequence(input[1], true).form != SequenceForm::none) {
        return decode_sequence(decoder, input, more);
    }
    return decode_alt_key(input);
}

// Drops what of a sequence's rest begins the input.
DecodedKey drop_sequence_rest(const SequenceState& rest, std::span<const std::uint8_t> input, MoreInput more) {
    const SequenceScan scan = scan_sequence(rest, input, more == MoreInput::may_follow);
    if (scan.outcome != SequenceScan::Outcome::going_on) {
        return dropped_with_rest(scan.length, {});
    }
    if (scan.length == 0 && more == MoreInput::may_follow) {
        return incomplete(rest);
    }
    return dropped_with_rest(scan.length, scan.state);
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

// The longest of the terminal's key strings that the input begins with; nothing while a longer
// one may still be arriving, or when none fits.
std::optional<DecodedKey> decode_key_string(const KeyDecoder& decoder, std::span<const std::uint8_t> input,
                                            MoreInput more) {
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
    return std::nullopt;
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

DecodedKey decode_key(const KeyDecoder& decoder, std::span<const std::uint8_t> input, MoreInput more,
                      const SequenceState& rest) {
    if (input.empty()) {
        return incomplete(rest);
    }
    if (rest.form != SequenceForm::none) {
        return drop_sequence_rest(rest, input, more);
    }
    const std::uint8_t first = input[0];
    if (first == escape_byte) {
        if (const std::optional<DecodedKey> key = decode_key_string(decoder, input, more)) {
            return *key;
        }
        return decode_escape(decoder, input, more);
    }
    if (first < 0x20 || first == delete_byte) {
        return decoded(1, control_key(first));
    }
    if (first < 0x80) {
        return decoded(1, KeyPress{first, us_scan_code(first)});
    }
    return decode_typed(decoder, input, more);
}

}  // namespace platform::host
