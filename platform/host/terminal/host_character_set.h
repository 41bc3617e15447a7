// The terminal's character set as the locale names it: the bytes that show each glyph of code
// page 437 there, and the characters that typed bytes stand for. Only platform/host uses it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {
enum class TerminalText : std::uint8_t;  // outside_text.h
}  // namespace platform

namespace platform::host {

struct CharacterSetConverter;  // iconv's descriptor for reading typed bytes, where one is needed

// One character set: UTF-8, or another one that iconv knows. A glyph the set cannot show in one
// byte is shown by a plain ASCII stand-in (a box-drawing corner as "+", "é" as "e").
struct CharacterSet {
    std::string name = "UTF-8";  // as the locale gives it (nl_langinfo(CODESET))
    bool utf8 = true;
    std::array<std::string, 256> glyphs{};                 // the bytes that show each code page 437 code
    std::shared_ptr<CharacterSetConverter> from_terminal;  // typed bytes to characters
};

// The set of a name that iconv knows ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968"); nothing when iconv
// knows no such set.
std::optional<CharacterSet> make_character_set(const std::string& name);

// The terminal's set: the character set of the locale's character type category (LC_ALL,
// LC_CTYPE, LANG), settled once on first use; UTF-8 where the locale is one the system does not
// have but its name says UTF-8, ASCII ("ANSI_X3.4-1968") where it names none.
std::shared_ptr<const CharacterSet> terminal_character_set();

// The terminal's set once settled, kept by the host machine (host_machine.h); empty before.
std::shared_ptr<const CharacterSet>& settled_character_set();

// Which characters the terminal's set shows as themselves, for outside text (outside_text.h).
TerminalText terminal_text();

// The name of the locale's character set, asked without changing the program's own locale.
std::string locale_character_set_name();

// The plain ASCII stand-in for a code page 437 code: the code itself from 32 to 126.
char ascii_stand_in(std::uint8_t code);

// What typed bytes that are not ASCII begin with, read in a set.
struct TypedCharacter {
    enum class Outcome : std::uint8_t { character, invalid, incomplete } outcome = Outcome::invalid;
    std::size_t length = 0;  // bytes taken: the character's, or the bad ones
    char32_t character = 0;
};

// Reads the character the bytes (not empty) begin with in the set; a character cut short is
// incomplete while more may follow. Bytes that are no character are invalid, as one run: in UTF-8
// a bad lead byte or a cut-off character with the stray continuation bytes after it; in another set
// one byte, or the bytes of a whole UTF-8 character (a UTF-8 terminal under the C locale).
TypedCharacter read_typed_character(const CharacterSet& set, std::span<const std::uint8_t> input,
                                    bool more_may_follow);

// The code page 437 text a typed character becomes: its own code, else its closest plain form
// (dashes as "-", curly quotes as straight ones, an ellipsis as "..."); empty when the code page
// has neither. The glyphs of the control codes are not given as those codes: they are keys.
std::string cp437_text_of_typed(char32_t character);

}  // namespace platform::host
