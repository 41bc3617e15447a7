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
};

// Which set of keyboard functions is used: 00h/01h or the enhanced 10h/11h.
enum class KeyService : std::uint8_t { standard, enhanced };

// Function 01h or 11h: the key at the head of the buffer, left there; nothing when none waits.
std::optional<KeyPress> peek_key(KeyService service);

// Function 00h or 10h: waits for a key and takes it from the buffer.
KeyPress read_key(KeyService service);

// The machine model byte at F000:FFFE.
std::uint8_t machine_model_byte();

// The BIOS keyboard status byte at 0040:0096 (bit 4: an enhanced keyboard is present).
std::uint8_t keyboard_status_byte();

}  // namespace platform
