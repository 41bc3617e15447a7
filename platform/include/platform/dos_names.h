// What DOS itself makes of the names in a path, shared by both machines so that they agree.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// DOS's upper case: only the letters a to z change; every other byte, also those of 80h and
// above, stays as it is.
constexpr char upper_case(char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

// A text in DOS's upper case.
std::string upper_cased(std::string_view text);

// The character devices DOS knows by name, in any directory, with or without an extension; clock
// is the clock driver's CLOCK$.
enum class DosDevice { none, con, nul, aux, prn, lpt1, lpt2, lpt3, com1, com2, com3, com4, clock };

// The device a path component names (the part before any dot counts), or none.
DosDevice device_named(std::string_view component);

// The name DOS stores for one path component: letters upper-cased, the base name cut to eight
// characters and the extension to three, trailing blanks of each and a trailing dot dropped.
// Nothing when DOS refuses it as a name (empty, or only blanks and dots, or a character DOS never
// allows in a name).
std::optional<std::string> stored_component_name(std::string_view component);

}  // namespace platform
