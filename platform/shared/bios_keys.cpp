#include "bios_keys.h"

namespace platform {
namespace {

// The highest scan code that a keyboard without the enhanced keys sends.
constexpr std::uint8_t last_standard_scan = 0x84;

// The character with which the BIOS fills in keys that have none of their own on an older
// keyboard.
constexpr std::uint8_t fill_character = 0xF0;

constexpr std::uint8_t keypad_slash_scan = 0x35;

}  // namespace

std::optional<KeyPress> key_as_given_by(KeyPress key, KeyService service) {
    if (service == KeyService::enhanced) {
        return key;
    }
    if (key.scan == keypad_scan) {
        return KeyPress{key.character, key.character == '/' ? keypad_slash_scan : scan::enter};
    }
    if (key.scan > last_standard_scan) {
        return std::nullopt;
    }
    // A character E0h or F0h with scan code 0 is one typed as its code on the keypad (Alt+224).
    if (key.character == fill_character && key.scan != 0) {
        return std::nullopt;
    }
    if (key.character == grey_key_character && key.scan != 0) {
        return KeyPress{0, key.scan};
    }
    return key;
}

}  // namespace platform
