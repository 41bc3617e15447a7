// The console's key events as the BIOS's key codes: a character code and the PC's scan code.
#pragma once

#include <optional>

#include "win_machine.h"

namespace platform::win {

struct KeyTranslation {
    std::optional<KeyPress> key;  // nothing for a key release, a lone modifier or a refused key
    bool refused = false;         // a character that code page 437 lacks: the machine beeps
};

KeyTranslation translate_key_event(const KEY_EVENT_RECORD& event);

}  // namespace platform::win
