#include "terminal/host_terminal_terminfo.h"

#include <unistd.h>

#include <utility>

#include "keyboard/host_key_decoder.h"

// term.h defines macros with common names (tab, lines, columns), so it comes after every other
// header and stays in this file.
#include <curses.h>
#include <term.h>

namespace platform::host {

namespace {

constexpr std::array<const char*, terminfo_string_count> string_names{
    "cup",  "hpa",   "cuf1",  "cuf",   "cub1", "clear", "ind", "sgr0",  "setaf", "setab",
    "bold", "blink", "civis", "cnorm", "Ss",   "Se",    "bel", "kmous", "XM",
};
constexpr std::array<const char*, terminfo_number_count> number_names{"colors", "cols", "lines"};
constexpr std::array<const char*, terminfo_flag_count> flag_names{"am", "xenl"};

// A string capability of the entry set up now; nothing when it lacks it. tigetstr answers
// (char*)-1 for a name that is no string capability, null for one missing.
std::optional<std::string> string_capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {
        return std::nullopt;
    }
    return std::string(value);
}

// Reads the table from the entry set up now.
TerminfoEntry read_current_entry() {
    TerminfoEntry entry;
    for (std::size_t index = 0; index < string_names.size(); ++index) {
        entry.strings[index] = string_capability(string_names[index]).value_or(std::string());
    }
    for (std::size_t index = 0; index < number_names.size(); ++index) {
        entry.numbers[index] = tigetnum(number_names[index]);
    }
    for (std::size_t index = 0; index < flag_names.size(); ++index) {
        entry.flags[index] = tigetflag(flag_names[index]) > 0;
    }
    for (const std::string& name : key_capability_names()) {
        if (std::optional<std::string> value = string_capability(name.c_str())) {
            entry.key_strings.emplace(name, std::move(*value));
        }
    }
    return entry;
}

// tputs hands its bytes to a function without a context of its own.
std::string* padded_bytes = nullptr;

int append_padded_byte(int byte) {
    padded_bytes->push_back(static_cast<char>(byte));
    return byte;
}

}  // namespace

bool load_terminfo(const char* name, int fd) {
    // An entry loaded before (one found unusable) gives way to the new one, and is freed.
    TERMINAL* const previous = cur_term;
    int error = 0;
    const bool found = setupterm(name, fd, &error) == OK;
    if (found && previous != nullptr && previous != cur_term) {
        del_curterm(previous);
    }
    if (found) {
        loaded_entry() = read_current_entry();
    }
    return found;
}

std::optional<TerminfoEntry> read_terminfo_entry(const char* name) {
    TERMINAL* const previous = cur_term;
    int status = 0;
    if (setupterm(name, STDERR_FILENO, &status) != OK) {
        set_curterm(previous);
        return std::nullopt;
    }
    TERMINAL* const entry = cur_term;
    TerminfoEntry table = read_current_entry();
    set_curterm(previous);
    del_curterm(entry);
    return table;
}

const TerminfoEntry& loaded_terminfo() { return loaded_entry(); }

std::optional<std::string> terminfo_key_string(const TerminfoEntry& entry, std::string_view name) {
    const auto found = entry.key_strings.find(name);
    if (found == entry.key_strings.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> current_terminal_string(std::string_view name) {
    return terminfo_key_string(loaded_entry(), name);
}

std::string terminfo_expand(const std::string& capability, int first, int second) {
    if (capability.empty()) {
        return {};
    }
    const char* expanded = tiparm(capability.c_str(), first, second);
    return expanded == nullptr ? std::string() : std::string(expanded);
}

std::string terminfo_padded(const std::string& capability) {
    std::string bytes;
    if (capability.empty()) {
        return bytes;
    }
    padded_bytes = &bytes;
    tputs(capability.c_str(), 1, append_padded_byte);
    padded_bytes = nullptr;
    return bytes;
}

}  // namespace platform::host
