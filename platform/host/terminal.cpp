// The host's terminal session: which terminal, its terminfo entry, its modes, and its end.
#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "terminal_renderer.h"
#include "terminal_terminfo.h"

namespace platform::host {

namespace {

// The single state behind each function here. open_session fills it on first use, and opened and
// closed never go back to false, so a session is neither reopened nor closed twice. fd stays -1
// without a terminal, and found holds real modes only when modes_known is true.
struct Session {
    bool opened = false;
    bool closed = false;
    int fd = -1;
    bool owns_fd = false;             // /dev/tty opened here, closed at the end
    bool on_standard_output = false;
    bool drawable = false;            // a terminfo entry with cursor addressing was found
    TerminalCapabilities capabilities;
    termios found{};                  // the modes at start
    bool modes_known = false;
    bool modes_changed = false;
};

Session session;

// The signal handler may interrupt the main flow anywhere, so the flag must not hide a lock that
// the interrupted code could be holding.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> resized{false};

extern "C" void note_resize(int) { resized.store(true); }

void close_terminal_at_exit() { close_terminal(); }

TerminalCapabilities read_capabilities() {
    TerminalCapabilities capabilities;
    capabilities.cursor_address = terminfo_string("cup");
    capabilities.clear_screen = terminfo_string("clear");
    capabilities.scroll_forward = terminfo_string("ind");
    capabilities.exit_attributes = terminfo_string("sgr0");
    capabilities.set_foreground = terminfo_string("setaf");
    capabilities.set_background = terminfo_string("setab");
    capabilities.enter_bold = terminfo_string("bold");
    capabilities.enter_blink = terminfo_string("blink");
    capabilities.cursor_invisible = terminfo_string("civis");
    capabilities.cursor_normal = terminfo_string("cnorm");
    capabilities.cursor_style = terminfo_string("Ss");
    capabilities.reset_cursor_style = terminfo_string("Se");
    capabilities.bell = terminfo_string("bel");
    // A missing number is -1, which becomes 0 colours here.
    capabilities.colours = std::max(terminfo_number("colors"), 0);
    capabilities.auto_margin = terminfo_flag("am");
    capabilities.eat_newline_glitch = terminfo_flag("xenl");
    return capabilities;
}

Session& open_session() {
    if (session.opened) {
        return session;
    }
    // Set before the attempts below, so a failed open is not tried again and the exit handler is
    // registered only once.
    session.opened = true;
    if (isatty(STDOUT_FILENO) == 1) {
        session.fd = STDOUT_FILENO;
        session.on_standard_output = true;
    } else {
        // O_NOCTTY keeps the open from making this the controlling terminal; O_CLOEXEC keeps the
        // descriptor out of programs started by exec.
        session.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        session.owns_fd = session.fd >= 0;
    }
    if (session.fd >= 0) {
        session.modes_known = tcgetattr(session.fd, &session.found) == 0;
        const char* name = std::getenv("TERM");
        // Without a usable TERM the session is merely not drawable; its descriptor still serves
        // for modes and size.
        if (name != nullptr && *name != '\0' && load_terminfo(name, session.fd)) {
            session.capabilities = read_capabilities();
            session.drawable = !session.capabilities.cursor_address.empty();
        }
        struct sigaction action {};
        action.sa_handler = note_resize;
        sigemptyset(&action.sa_mask);
        // Lets an interrupted read or write resume instead of failing with EINTR at each resize.
        action.sa_flags = SA_RESTART;
        sigaction(SIGWINCH, &action, nullptr);
    }
    std::atexit(close_terminal_at_exit);
    return session;
}

}  // namespace

int terminal_fd() { return open_session().fd; }

bool terminal_is_standard_output() { return open_session().on_standard_output; }

void set_input_mode(InputMode mode) {
    Session& terminal = open_session();
    if (!terminal.modes_known || terminal.closed) {
        return;
    }
    // Both modes start from the saved ones, so as_found simply writes them back and repeated raw
    // calls do not pile up changes.
    termios modes = terminal.found;
    if (mode == InputMode::raw) {
        modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
        modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
    }
    if (tcsetattr(terminal.fd, TCSANOW, &modes) == 0) {
        terminal.modes_changed = mode == InputMode::raw;
    }
}

TerminalSize terminal_size() {
    Session& terminal = open_session();
    if (terminal.fd < 0) {
        return {};
    }
    winsize size{};
    // A terminal may answer with 0 by 0, so a zero size falls through to the terminfo numbers; an
    // entry with cols 80 and no lines gives 80 by 0.
    if (ioctl(terminal.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        return {size.ws_col, size.ws_row};
    }
    if (terminal.drawable) {
        return {std::max(terminfo_number("cols"), 0), std::max(terminfo_number("lines"), 0)};
    }
    return {};
}

// Reads and clears in one step, so a signal arriving in between is not lost; several resizes
// before a call count as one.
bool take_resize_notice() { return resized.exchange(false); }

void send_to_terminal(std::string_view bytes) {
    // After the close the descriptor counts as -1 and the bytes are dropped.
    const int fd = open_session().closed ? -1 : session.fd;
    while (fd >= 0 && !bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            // A write may take only part: if 300 of 1000 bytes went out, the next round sends the
            // other 700.
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A non-blocking descriptor whose buffer is full: wait without a time limit until it takes
        // output, then write again.
        if (written < 0 && errno == EAGAIN) {
            pollfd watched{fd, POLLOUT, 0};
            poll(&watched, 1, -1);
            continue;
        }
        // A terminal that is gone (hung up) takes nothing more; the picture is lost with it.
        return;
    }
}

const TerminalCapabilities* terminal_capabilities() {
    const Session& terminal = open_session();
    return terminal.drawable ? &terminal.capabilities : nullptr;
}

void close_terminal() {
    if (!session.opened || session.closed) {
        return;
    }
    // Must precede closed, since send_to_terminal would drop the last picture otherwise.
    end_screen();
    session.closed = true;
    if (session.modes_changed) {
        tcsetattr(session.fd, TCSANOW, &session.found);
        session.modes_changed = false;
    }
    if (session.owns_fd) {
        ::close(session.fd);
    }
}

}  // namespace platform::host
