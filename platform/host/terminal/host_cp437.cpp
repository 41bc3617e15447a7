/*
 * Translates between code page 437 codes and Unicode characters, and encodes a character as UTF-8.
 * Two constant tables hold the glyphs by position, one for the codes below 32 and one for those
 * from 127 up; the codes between are ASCII and are computed. cp437_glyph indexes these tables and
 * cp437_code searches the same ones, so codes 1 to 255 survive the trip to Unicode and back. The
 * functions keep no state and can be called in any order.
 */
#include "terminal/host_cp437.h"

#include <array>

namespace platform::host {

namespace {

// The glyphs of codes 0 to 31 and 127 to 255; 32 to 126 are ASCII.
constexpr std::array<char32_t, 32> low_glyphs{
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

// The position is the code minus 127, so order matters: 80h sits at index 1. A dropped entry would
// still compile, shifting the later glyphs down by one and leaving a zero at the end.
constexpr std::array<char32_t, 129> high_glyphs{
    U'\u2302',
    // 80h
    U'\u00C7',
    U'\u00FC',
    U'\u00E9',
    U'\u00E2',
    U'\u00E4',
    U'\u00E0',
    U'\u00E5',
    U'\u00E7',
    U'\u00EA',
    U'\u00EB',
    U'\u00E8',
    U'\u00EF',
    U'\u00EE',
    U'\u00EC',
    U'\u00C4',
    U'\u00C5',
    // 90h
    U'\u00C9',
    U'\u00E6',
    U'\u00C6',
    U'\u00F4',
    U'\u00F6',
    U'\u00F2',
    U'\u00FB',
    U'\u00F9',
    U'\u00FF',
    U'\u00D6',
    U'\u00DC',
    U'\u00A2',
    U'\u00A3',
    U'\u00A5',
    U'\u20A7',
    U'\u0192',
    // A0h
    U'\u00E1',
    U'\u00ED',
    U'\u00F3',
    U'\u00FA',
    U'\u00F1',
    U'\u00D1',
    U'\u00AA',
    U'\u00BA',
    U'\u00BF',
    U'\u2310',
    U'\u00AC',
    U'\u00BD',
    U'\u00BC',
    U'\u00A1',
    U'\u00AB',
    U'\u00BB',
    // B0h
    U'\u2591',
    U'\u2592',
    U'\u2593',
    U'\u2502',
    U'\u2524',
    U'\u2561',
    U'\u2562',
    U'\u2556',
    U'\u2555',
    U'\u2563',
    U'\u2551',
    U'\u2557',
    U'\u255D',
    U'\u255C',
    U'\u255B',
    U'\u2510',
    // C0h
    U'\u2514',
    U'\u2534',
    U'\u252C',
    U'\u251C',
    U'\u2500',
    U'\u253C',
    U'\u255E',
    U'\u255F',
    U'\u255A',
    U'\u2554',
    U'\u2569',
    U'\u2566',
    U'\u2560',
    U'\u2550',
    U'\u256C',
    U'\u2567',
    // D0h
    U'\u2568',
    U'\u2564',
    U'\u2565',
    U'\u2559',
    U'\u2558',
    U'\u2552',
    U'\u2553',
    U'\u256B',
    U'\u256A',
    U'\u2518',
    U'\u250C',
    U'\u2588',
    U'\u2584',
    U'\u258C',
    U'\u2590',
    U'\u2580',
    // E0h
    U'\u03B1',
    U'\u00DF',
    U'\u0393',
    U'\u03C0',
    U'\u03A3',
    U'\u03C3',
    U'\u00B5',
    U'\u03C4',
    U'\u03A6',
    U'\u0398',
    U'\u03A9',
    U'\u03B4',
    U'\u221E',
    U'\u03C6',
    U'\u03B5',
    U'\u2229',
    // F0h
    U'\u2261',
    U'\u00B1',
    U'\u2265',
    U'\u2264',
    U'\u2320',
    U'\u2321',
    U'\u00F7',
    U'\u2248',
    U'\u00B0',
    U'\u2219',
    U'\u00B7',
    U'\u221A',
    U'\u207F',
    U'\u00B2',
    U'\u25A0',
    U'\u00A0',
};

// Used in one direction only: U+03B2 gives E1h, but E1h gives back U+00DF.
struct LookAlike {
    char32_t character;
    std::uint8_t code;
};

// Characters that people type for a glyph the code page shows under another name.
constexpr std::array<LookAlike, 4> look_alikes{
    LookAlike{U'\u03B2', 0xE1},  // Greek small beta, for the sharp s
    LookAlike{U'\u03BC', 0xE6},  // Greek small mu, for the micro sign
    LookAlike{U'\u2126', 0xEA},  // ohm sign, for the Greek capital omega
    LookAlike{U'\u2211', 0xE4},  // n-ary sum, for the Greek capital sigma
};

}  // namespace

char32_t cp437_glyph(std::uint8_t code) {
    if (code < 32) {
        return low_glyphs[code];
    }
    if (code < 127) {
        return code;
    }
    return high_glyphs[code - 127];
}

std::optional<std::uint8_t> cp437_code(char32_t character) {
    // Control characters and U+007F fail this test and match no table entry, so they yield
    // nothing; code 127 is found only through its glyph, U+2302.
    if (character >= 32 && character < 127) {
        return static_cast<std::uint8_t>(character);
    }
    // Slot 0 is a blank, which the ASCII test has already answered with 32, so code 0 is never
    // returned.
    for (std::size_t code = 1; code < low_glyphs.size(); ++code) {
        if (low_glyphs[code] == character) {
            return static_cast<std::uint8_t>(code);
        }
    }
    for (std::size_t index = 0; index < high_glyphs.size(); ++index) {
        if (high_glyphs[index] == character) {
            // The last index, 128, gives 255, so the sum fits the byte.
            return static_cast<std::uint8_t>(127 + index);
        }
    }
    // Reached only when neither table holds the character, so an exact glyph takes precedence.
    for (const auto& look_alike : look_alikes) {
        if (look_alike.character == character) {
            return look_alike.code;
        }
    }
    return std::nullopt;
}

void append_utf8(std::string& bytes, char32_t character) {
    auto unit = [](std::uint32_t value) { return static_cast<char>(value); };
    const auto code = static_cast<std::uint32_t>(character);
    if (code < 0x80) {
        bytes += unit(code);
    } else if (code < 0x800) {
        bytes += unit(0xC0 | (code >> 6));
        bytes += unit(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // Box drawing takes this branch: U+2502 becomes E2 94 82.
        bytes += unit(0xE0 | (code >> 12));
        bytes += unit(0x80 | ((code >> 6) & 0x3F));
        bytes += unit(0x80 | (code & 0x3F));
    } else {
        // No glyph of the tables gets here, as they all lie below U+10000.
        bytes += unit(0xF0 | (code >> 18));
        bytes += unit(0x80 | ((code >> 12) & 0x3F));
        bytes += unit(0x80 | ((code >> 6) & 0x3F));
        bytes += unit(0x80 | (code & 0x3F));
    }
}

}  // namespace platform::host
