// Shows a key in a failed check as its character and scan code in hexadecimal, not as bytes.
#pragma once

#include <ostream>

#include "platform/keyboard.h"

namespace platform {

inline void PrintTo(const KeyPress& key, std::ostream* out) {
    *out << std::hex << "{" << int{key.character} << "h, " << int{key.scan} << "h}" << std::dec;
}

}  // namespace platform
