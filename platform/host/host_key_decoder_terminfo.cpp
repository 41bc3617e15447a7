#include "host_key_decoder.h"

#include <unistd.h>

// term.h defines macros with common names (tab, lines, columns), so it comes after every other
// header and stays in this file.
#include <curses.h>
#include <term.h>

namespace platform::host {

std::optional<std::string> current_terminal_string(std::string_view name) {
    if (cur_term == nullptr) {
        return std::nullopt;
    }
    const std::string capability(name);
    const char* value = tigetstr(capability.c_str());
    // tigetstr answers (char*)-1 for a name that is no string capability and 0 for an absent one.
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<KeyDecoder> key_decoder_for_terminal(const std::string& terminal_name) {
    TERMINAL* const previous = cur_term;
    int status = 0;
    if (setupterm(terminal_name.c_str(), STDERR_FILENO, &status) != OK) {
        set_curterm(previous);
        return std::nullopt;
    }
    TERMINAL* const loaded = cur_term;
    KeyDecoder decoder = make_key_decoder(current_terminal_string);
    set_curterm(previous);
    del_curterm(loaded);
    return decoder;
}

}  // namespace platform::host
