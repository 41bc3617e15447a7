// The host's one reading of a terminal's terminfo entry: the capabilities the terminal layer,
// the renderer and the key decoder use, read into a table once when the entry is loaded, indexed
// by the enums below (the key strings by their terminfo names). Kept in one file because <term.h>
// defines a macro for every capability name (lines, columns, bell, ...).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::host {

enum class TerminfoString : std::uint8_t {
    cursor_address,      // cup
    column_address,      // hpa
    cursor_right,        // cuf1
    parm_right,          // cuf
    cursor_left,         // cub1
    clear_screen,        // clear
    scroll_forward,      // ind
    exit_attributes,     // sgr0
    set_foreground,      // setaf
    set_background,      // setab
    enter_bold,          // bold
    enter_blink,         // blink
    cursor_invisible,    // civis
    cursor_normal,       // cnorm
    cursor_style,        // Ss
    reset_cursor_style,  // Se
    bell,                // bel
    key_mouse,           // kmous: the terminal reports the mouse
    mouse_reporting,     // XM: the extended string that switches mouse reports on and off
};
inline constexpr std::size_t terminfo_string_count = 19;

enum class TerminfoNumber : std::uint8_t {
    colours,  // colors
    columns,  // cols
    lines,    // lines
};
inline constexpr std::size_t terminfo_number_count = 3;

enum class TerminfoFlag : std::uint8_t {
    auto_margin,         // am
    eat_newline_glitch,  // xenl
};
inline constexpr std::size_t terminfo_flag_count = 2;

// What the host uses of one terminfo entry: strings empty, numbers -1 and flags false where the
// entry lacks them; the key strings the key decoder asks for, by name, those the entry has.
struct TerminfoEntry {
    std::array<std::string, terminfo_string_count> strings{};
    std::array<int, terminfo_number_count> numbers{-1, -1, -1};
    std::array<bool, terminfo_flag_count> flags{};
    std::map<std::string, std::string, std::less<>> key_strings;
};

// The table of the entry loaded last, kept by the host machine (host_machine.h) beside the terminal
// session; empty before the first load.
TerminfoEntry& loaded_entry();

// setupterm for the named terminal on the descriptor, and the table read from it; false when there
// is no such entry. A new entry replaces the one loaded before.
bool load_terminfo(const char* name, int fd);

// The table of the named terminal's entry, read as load_terminfo reads it but leaving the loaded
// entry as it is; nothing when the terminfo database does not know it.
std::optional<TerminfoEntry> read_terminfo_entry(const char* name);

// The loaded entry's table; an empty one before any load.
const TerminfoEntry& loaded_terminfo();

inline const std::string& terminfo_string(TerminfoString name) {
    return loaded_terminfo().strings[static_cast<std::size_t>(name)];
}
inline int terminfo_number(TerminfoNumber name) {
    return loaded_terminfo().numbers[static_cast<std::size_t>(name)];
}
inline bool terminfo_flag(TerminfoFlag name) { return loaded_terminfo().flags[static_cast<std::size_t>(name)]; }

// A key string of an entry by its terminfo name; nothing when the entry lacks it.
std::optional<std::string> terminfo_key_string(const TerminfoEntry& entry, std::string_view name);

// A parameterised capability string with its parameters filled in (tiparm); it needs no entry
// loaded, so that the renderer's tests can give their own strings.
std::string terminfo_expand(const std::string& capability, int first, int second);

// The bytes a capability string sends, its padding ("$<5>") turned by tputs into what the loaded
// entry asks for at the terminal's speed (pad characters), or dropped when no entry is loaded.
std::string terminfo_padded(const std::string& capability);

}  // namespace platform::host
