// The terminal family's record of the host machine (host_machine.h): which terminal the screen
// and the keys use, its terminfo capabilities, and the modes found at the start and changed since.
#pragma once

#include <termios.h>

#include <string>

#include "host_terminal_renderer.h"

namespace platform::host {

struct TerminalSession {
    bool opened = false;
    bool closed = false;
    int fd = -1;
    bool owns_fd = false;  // /dev/tty opened here, closed at the end
    bool on_standard_output = false;
    bool drawable = false;  // a terminfo entry with cursor addressing was found
    TerminalCapabilities capabilities;
    termios found{};  // the modes at start
    bool modes_known = false;
    bool modes_changed = false;
    std::string mouse_off;      // what switches the terminal's mouse reports off
    std::string input_refusal;  // why standard input's terminal cannot be drawn on, if so
};

// The terminal session of the host machine (host_machine.h).
TerminalSession& terminal_session();

}  // namespace platform::host
