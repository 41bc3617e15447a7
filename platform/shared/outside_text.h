// Text that comes from outside the program (a host file name, an environment variable, an
// argument, a name read from a collection) shown on a terminal, and put into a command that a user
// may paste into the shell. The only two ways any machine does either.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Which characters a terminal shows as themselves: those of UTF-8 that are not controls, or, in any
// other character set, printable ASCII alone.
enum class TerminalText : std::uint8_t { utf8, ascii };

// Whether a shown text that needs no quotes gets them all the same.
enum class Quoting : std::uint8_t { when_needed, always };

// The text as a terminal may show it: unchanged when every character shows as itself and it holds
// no blank and no single quote; otherwise in the shell's quoting, as `ls
// --quoting-style=shell-escape` shows names: between single quotes, a quote as \', and every control
// byte (C0, DEL, C1 raw or in UTF-8), every byte that is no valid UTF-8 and every invisible
// formatting character as an octal or C escape inside $'...'. So the shown text never moves the
// cursor, sets a title or ends a line, and tells every byte of the text apart. Texts of more than
// longest_shown bytes are cut there, after a whole character, and "..." follows the quotes.
std::string shown_on_terminal(std::string_view text, TerminalText terminal,
                              Quoting quoting = Quoting::when_needed);

// The most bytes of a text that shown_on_terminal shows.
constexpr std::size_t longest_shown = 200;

// The text as one word of the POSIX shell that gives back exactly its bytes, built of characters
// the terminal shows as themselves and never a control byte, so that it can be shown and pasted:
// unchanged when it is made of letters, digits and "%+,-./:=@_" alone; otherwise between single
// quotes; and when it holds a byte the terminal cannot show, as "$(printf '...')" with that byte
// as an octal escape. Nothing for a text that ends in a line feed, which a command substitution
// would drop.
std::optional<std::string> shell_word(std::string_view text, TerminalText terminal);

// A host path as an operand of a command: its shell word, with "./" before a path that begins with
// "-", so that no command takes it for an option.
std::optional<std::string> shell_operand(std::string_view path, TerminalText terminal);

}  // namespace platform
