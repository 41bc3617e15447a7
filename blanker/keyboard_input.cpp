// The keyboard's kind, the classification of keys, the key poll and the comparison of texts.
#include "blanker/keyboard_input.h"

#include <array>
#include <span>

#include "common/failure.h"
#include "platform/dos.h"
#include "platform/files.h"

namespace blanker {

namespace {

// The machine model bytes of machines whose BIOS has the enhanced keyboard functions: FCh (AT)
// and below, and FEh.
bool model_has_enhanced_functions(std::uint8_t model) { return model <= 0xFC || model == 0xFE; }

// The scan codes of the known extended keys beyond the block 54h to 71h (Shift, Ctrl and Alt
// with F1 to F10).
constexpr std::uint8_t known_scans[] = {
    // F1 to F10
    0x3B,
    0x3C,
    0x3D,
    0x3E,
    0x3F,
    0x40,
    0x41,
    0x42,
    0x43,
    0x44,
    // F11, F12 and their Shift, Ctrl and Alt forms
    0x85,
    0x86,
    0x87,
    0x88,
    0x89,
    0x8A,
    0x8B,
    0x8C,
    // Alt with the letter keys: Q to P, A to L, Z to M
    0x10,
    0x11,
    0x12,
    0x13,
    0x14,
    0x15,
    0x16,
    0x17,
    0x18,
    0x19,
    0x1E,
    0x1F,
    0x20,
    0x21,
    0x22,
    0x23,
    0x24,
    0x25,
    0x26,
    0x2C,
    0x2D,
    0x2E,
    0x2F,
    0x30,
    0x31,
    0x32,
    // Alt+1 to Alt+0, Alt+-, Alt+=
    0x78,
    0x79,
    0x7A,
    0x7B,
    0x7C,
    0x7D,
    0x7E,
    0x7F,
    0x80,
    0x81,
    0x82,
    0x83,
    // Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del
    0x47,
    0x48,
    0x49,
    0x4B,
    0x4D,
    0x4F,
    0x50,
    0x51,
    0x52,
    0x53,
    // Ctrl+PrtSc, Ctrl+Left, Ctrl+Right, Ctrl+End, Ctrl+PgDn, Ctrl+Home, Ctrl+PgUp
    0x72,
    0x73,
    0x74,
    0x75,
    0x76,
    0x77,
    0x84,
    // Shift+Tab, Ctrl+2
    0x0F,
    0x03,
};

constexpr std::uint8_t dropped_character = 253;
constexpr std::uint8_t extended_in_redirected_input = 254;

}  // namespace

bool is_known_extended_key(std::uint8_t scan) {
    if (scan >= platform::scan::shift_f1 && scan <= platform::scan::alt_f10) {
        return true;
    }
    for (const std::uint8_t known : known_scans) {
        if (known == scan) {
            return true;
        }
    }
    return false;
}

KeyEvent classify_key(platform::KeyPress key, platform::KeyService service) {
    if (key.character == 0 && key.scan == 0) {
        return KeyEvent{KeyKind::break_key, 0};
    }
    // On an enhanced keyboard the keys of the separate cursor block come with E0h (and F0h) in
    // place of 0. Keypad Enter and keypad "/" come with their characters and need nothing more.
    const bool enhanced = service == platform::KeyService::enhanced;
    if (key.character == 0 ||
        (enhanced && (key.character == platform::grey_key_character || key.character == 0xF0))) {
        if (is_known_extended_key(key.scan)) {
            return KeyEvent{KeyKind::extended, key.scan};
        }
        return KeyEvent{KeyKind::dropped, 0};
    }
    if (key.character == dropped_character) {
        return KeyEvent{KeyKind::dropped, 0};
    }
    return KeyEvent{KeyKind::character, key.character};
}

std::optional<std::uint8_t> read_input_byte() {
    std::array<std::uint8_t, 1> byte{};
    const platform::DosCountAnswer answer = platform::dos_read(platform::standard_input, byte);
    if (!answer.status.ok()) {
        common::fail(common::failure::device_io_error);
    }
    if (answer.count == 0) {
        return std::nullopt;
    }
    return byte[0];
}

Keyboard open_keyboard(bool input_is_console) {
    const bool enhanced = model_has_enhanced_functions(platform::machine_model_byte()) &&
                          (platform::keyboard_status_byte() & platform::enhanced_keyboard_bit) != 0;
    return Keyboard{enhanced ? platform::KeyService::enhanced : platform::KeyService::standard, input_is_console};
}

std::string poll_key(const Keyboard& keyboard) {
    if (!keyboard.input_is_console) {
        const std::optional<std::uint8_t> byte = read_input_byte();
        if (!byte) {
            common::end_quietly();
        }
        // A byte 254 stands for an extended key in redirected input; its scan code is not part of
        // the input, so the result carries the byte itself.
        if (*byte == extended_in_redirected_input) {
            return std::string{'\0', static_cast<char>(extended_in_redirected_input)};
        }
        return std::string(1, static_cast<char>(*byte));
    }
    for (;;) {
        if (!platform::peek_key(keyboard.service)) {
            return {};
        }
        const KeyEvent event = classify_key(platform::read_key(keyboard.service), keyboard.service);
        switch (event.kind) {
            case KeyKind::character:
                return std::string(1, static_cast<char>(event.code));
            case KeyKind::extended:
                return std::string{'\0', static_cast<char>(event.code)};
            case KeyKind::dropped:
                return {};
            case KeyKind::break_key:
                // Ctrl+Break is no key for a poll: it is gone, and the poll starts again.
                break;
        }
    }
}

bool texts_equal(std::string_view first, std::string_view second) { return first == second; }

}  // namespace blanker
