// The BIOS keyboard's rule for the keys in its buffer, shared by both machines so that they agree:
// what the standard functions make of a key that only an enhanced keyboard has.
#pragma once

#include <optional>

#include "platform/keyboard.h"

namespace platform {

// The key as this set of functions gives it, or nothing when the set discards it. The enhanced
// functions (10h, 11h) give every key as it is. The standard ones (00h, 01h) give keypad Enter and
// keypad "/" the scan codes of the main keys (1Ch, 35h), discard the keys an older keyboard lacks
// (scan codes above 84h, such as F11, F12 and Ctrl or Alt with the separate cursor block, and the
// keys filled in with the character F0h), and give the keys of the separate cursor block the
// character 0 in place of E0h.
std::optional<KeyPress> key_as_given_by(KeyPress key, KeyService service);

}  // namespace platform
