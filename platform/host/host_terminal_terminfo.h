// The few terminfo calls the host's terminal layer makes, kept in one file because <term.h>
// defines a macro for every capability name (lines, columns, bell, ...).
#pragma once

#include <string>

namespace platform::host {

// setupterm for the named terminal on the descriptor; false when there is no such entry. A new
// entry replaces the one loaded before.
bool load_terminfo(const char* name, int fd);

// The loaded entry's capabilities by their short names; empty, -1 or false when absent.
std::string terminfo_string(const char* name);
int terminfo_number(const char* name);
bool terminfo_flag(const char* name);

// A parameterised capability string with its parameters filled in (tiparm); it needs no entry
// loaded, so that the renderer's tests can give their own strings.
std::string terminfo_expand(const std::string& capability, int first, int second);

// The bytes a capability string sends, its padding ("$<5>") turned by tputs into what the loaded
// entry asks for at the terminal's speed (pad characters), or dropped when no entry is loaded.
std::string terminfo_padded(const std::string& capability);

}  // namespace platform::host
