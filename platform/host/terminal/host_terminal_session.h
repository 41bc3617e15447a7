// The terminal family's record of the host machine (host_machine.h): which terminal the screen
// and the keys use, its terminfo capabilities, and the modes found at the start and changed since.
#pragma once

#include <termios.h>

#include <string>

#include "host_system_calls.h"
#include "terminal/host_terminal_renderer.h"

namespace platform::host {

// The screen's part in the session, set by the video services (video/host_video.h) when a screen
// takes the terminal over: what a wait, a stop, a continue and the end of the session do to it.
// Empty (the start state) while no screen is drawn.
struct ScreenPart {
    void (*present)() = nullptr;          // brings the terminal up to date with the video memory
    bool (*repaint_pending)() = nullptr;  // a resize still asks for repaints soon
    void (*forget_shown)() = nullptr;     // the terminal's content is unknown: the next update repaints it
    void (*suspend)() = nullptr;          // for a stop: the last picture, then the terminal handed back
    void (*end)() = nullptr;              // at the end of the session: the same, for good
};

struct TerminalSession {
    bool opened = false;
    bool closed = false;
    int fd = -1;         // standard output, or opened_fd
    UniqueFd opened_fd;  // the terminal opened here (standard input's, /dev/tty), closed at the end
    bool on_standard_output = false;
    bool drawable = false;  // a terminfo entry with cursor addressing was found
    TerminalCapabilities capabilities;
    termios found{};  // the modes at start
    bool modes_known = false;
    bool modes_changed = false;
    std::string mouse_off;      // what switches the terminal's mouse reports off
    std::string input_refusal;  // why standard input's terminal cannot be drawn on, if so
    ScreenPart screen;
};

// The terminal session of the host machine (host_machine.h).
TerminalSession& terminal_session();

}  // namespace platform::host
