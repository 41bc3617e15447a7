#include "host_terminal_terminfo.h"

#include <curses.h>
#include <term.h>

namespace platform::host {

namespace {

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
    const bool loaded = setupterm(name, fd, &error) == OK;
    if (loaded && previous != nullptr && previous != cur_term) {
        del_curterm(previous);
    }
    return loaded;
}

std::string terminfo_string(const char* name) {
    // tigetstr answers (char*)-1 for a name that is no string capability, null for one missing.
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {
        return {};
    }
    return value;
}

int terminfo_number(const char* name) { return tigetnum(name); }

bool terminfo_flag(const char* name) { return tigetflag(name) > 0; }

std::string terminfo_expand(const std::string& capability, int first, int second) {
    if (capability.empty()) {
        return {};
    }
    const char* expanded = tiparm(capability.c_str(), first, second);
    return expanded == nullptr ? std::string() : std::string(expanded);
}

}  // namespace platform::host

namespace platform::host {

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
