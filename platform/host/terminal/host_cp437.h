// The PC's code page 437: the Unicode glyph of each of its 256 codes, and the code of a Unicode
// character that it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::host {

// The Unicode character that shows code page 437's glyph for a code: the smileys, card suits and
// arrows for 1 to 31, the house for 127, letters, box drawing and symbols for 128 to 255. Code 0
// shows as a blank.
char32_t cp437_glyph(std::uint8_t code);

// The code page 437 code (1 to 255) that shows this character, or nothing when the code page
// lacks it. A few look-alike characters (Greek small beta for the sharp s, the micro sign and the
// Greek mu, the ohm sign and the Greek omega, the n-ary sum and the Greek sigma) share a code.
std::optional<std::uint8_t> cp437_code(char32_t character);

// Appends a Unicode character to bytes in UTF-8.
void append_utf8(std::string& bytes, char32_t character);

}  // namespace platform::host
