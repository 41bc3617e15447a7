// The host's terminal session: which terminal, its terminfo entry, its modes, and its end.
#include "terminal/host_terminal.h"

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
#include <cstring>
#include <string>

#include "signals/host_signals.h"
#include "terminal/host_terminal_session.h"
#include "host_system_calls.h"
#include "terminal/host_terminal_renderer.h"
#include "terminal/host_terminal_terminfo.h"

namespace platform::host {

namespace {


// The entry the screen is drawn for when the terminal's own type is unset, unknown or cannot
// place the cursor: a plain ANSI terminal, which every terminal emulator understands and which
// every terminfo database has.
constexpr const char* fallback_terminal_type = "ansi";

// How soon a wait comes back to repaint again after a resize (see video.cpp).
constexpr int repaint_follow_up_ms = 40;

// The terminal's own signals: a resize, a stop (SIGTSTP) and a continue (SIGCONT). The handlers
// set a flag and make the attention pipe readable, which wakes any wait; the waits' companion
// answers them outside the handler.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> resized{false};
std::atomic<bool> stop_asked{false};
std::atomic<bool> continued{false};
int attention_read_fd = -1;
int attention_write_fd = -1;

void wake_attention() {
    const int saved_errno = errno;
    const char byte = 1;
    // A full pipe already wakes every wait, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = write(attention_write_fd, &byte, 1);
    errno = saved_errno;
}

extern "C" void note_resize(int) {
    resized.store(true);
    wake_attention();
}

extern "C" void note_stop(int) {
    stop_asked.store(true);
    wake_attention();
}

extern "C" void note_continue(int) {
    continued.store(true);
    wake_attention();
}

void catch_signal(int signal_number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal_number, &action, nullptr);
}

// Writes a whole text to a descriptor, giving up when it never takes it or the program is asked
// to end meanwhile.
void write_or_give_up(int fd, std::string_view bytes) {
    if (fd >= 0) {
        (void)write_all(fd, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                        wait_until_writable);
    }
}

// The one line on standard error that says why the screen is drawn for another terminal type
// than the one named, or not at all.
void tell_terminal_choice(const std::string& reason, bool drawable) {
    std::string line = program_invocation_short_name;
    line += ": " + reason + "; ";
    line += drawable ? std::string("drawing the screen for terminal type ") + fallback_terminal_type
                     : std::string("terminal type ") + fallback_terminal_type +
                           " is unknown too, so the screen is not drawn";
    line += "\n";
    write_or_give_up(STDERR_FILENO, line);
}

int attend_terminal();

TerminalCapabilities read_capabilities() {
    TerminalCapabilities capabilities;
    capabilities.cursor_address = terminfo_string(TerminfoString::cursor_address);
    capabilities.column_address = terminfo_string(TerminfoString::column_address);
    capabilities.cursor_right = terminfo_string(TerminfoString::cursor_right);
    capabilities.parm_right = terminfo_string(TerminfoString::parm_right);
    capabilities.cursor_left = terminfo_string(TerminfoString::cursor_left);
    capabilities.clear_screen = terminfo_string(TerminfoString::clear_screen);
    capabilities.scroll_forward = terminfo_string(TerminfoString::scroll_forward);
    capabilities.exit_attributes = terminfo_string(TerminfoString::exit_attributes);
    capabilities.set_foreground = terminfo_string(TerminfoString::set_foreground);
    capabilities.set_background = terminfo_string(TerminfoString::set_background);
    capabilities.enter_bold = terminfo_string(TerminfoString::enter_bold);
    capabilities.enter_blink = terminfo_string(TerminfoString::enter_blink);
    capabilities.cursor_invisible = terminfo_string(TerminfoString::cursor_invisible);
    capabilities.cursor_normal = terminfo_string(TerminfoString::cursor_normal);
    capabilities.cursor_style = terminfo_string(TerminfoString::cursor_style);
    capabilities.reset_cursor_style = terminfo_string(TerminfoString::reset_cursor_style);
    capabilities.bell = terminfo_string(TerminfoString::bell);
    capabilities.characters = terminal_character_set();
    capabilities.colours = std::max(terminfo_number(TerminfoNumber::colours), 0);
    capabilities.auto_margin = terminfo_flag(TerminfoFlag::auto_margin);
    capabilities.eat_newline_glitch = terminfo_flag(TerminfoFlag::eat_newline_glitch);
    return capabilities;
}

// The bytes that switch off every mouse reporting mode of a terminal whose entry knows a mouse
// (kmous, or XM, xterm's own mouse switch): the X10 mode (9), the normal, highlight, button and
// any-motion modes (1000 to 1003) and their coordinate forms UTF-8, SGR and urxvt (1005, 1006,
// 1015), which an earlier program may have left on. An entry without a mouse gets nothing.
std::string mouse_reports_off() {
    if (terminfo_string(TerminfoString::key_mouse).empty() &&
        terminfo_string(TerminfoString::mouse_reporting).empty()) {
        return {};
    }
    return "\x1b[?9l\x1b[?1000l\x1b[?1001l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l";
}

// A descriptor for drawing on the terminal that standard input is, controlling or not: standard
// input itself when it was opened for writing too, else the terminal opened again by its name.
// -1 when neither works, with the reason in refusal.
int open_standard_input_terminal(std::string& refusal) {
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) {
        return fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    }
    char name[256];
    if (const int error = ttyname_r(STDIN_FILENO, name, sizeof name); error != 0) {
        refusal = std::string("its name is not known (") + std::strerror(error) + ")";
        return -1;
    }
    const int fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        refusal = std::string(name) + " cannot be opened for writing (" + std::strerror(errno) + ")";
    }
    return fd;
}

TerminalSession& open_session() {
    if (terminal_session().opened) {
        return terminal_session();
    }
    terminal_session().opened = true;
    if (isatty(STDOUT_FILENO) == 1) {
        terminal_session().fd = STDOUT_FILENO;
        terminal_session().on_standard_output = true;
    } else {
        // The keys come from standard input when it is a terminal, so the screen belongs there
        // too, also when it is not the controlling terminal (/dev/tty is then another terminal,
        // or none).
        if (isatty(STDIN_FILENO) == 1) {
            terminal_session().opened_fd =
                UniqueFd(open_standard_input_terminal(terminal_session().input_refusal));
        }
        if (!terminal_session().opened_fd.valid()) {
            terminal_session().opened_fd = UniqueFd(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
        }
        terminal_session().fd = terminal_session().opened_fd.get();
    }
    if (terminal_session().fd >= 0) {
        terminal_session().modes_known = tcgetattr(terminal_session().fd, &terminal_session().found) == 0;
        const char* variable = std::getenv("TERM");
        const std::string name = variable != nullptr ? variable : "";
        std::string reason;
        if (name.empty()) {
            reason = "the terminal type (TERM) is not set";
        } else if (!load_terminfo(name.c_str(), terminal_session().fd)) {
            reason = "terminal type " + name + " is unknown here";
        } else {
            terminal_session().capabilities = read_capabilities();
            terminal_session().drawable = !terminal_session().capabilities.cursor_address.empty();
            terminal_session().mouse_off = terminal_session().drawable ? mouse_reports_off() : std::string();
            if (!terminal_session().drawable) {
                reason = "terminal type " + name + " cannot place the cursor";
            }
        }
        if (!terminal_session().drawable) {
            if (load_terminfo(fallback_terminal_type, terminal_session().fd)) {
                terminal_session().capabilities = read_capabilities();
                terminal_session().drawable = !terminal_session().capabilities.cursor_address.empty();
            }
            tell_terminal_choice(reason, terminal_session().drawable);
        }
        int fds[2] = {-1, -1};
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            attention_read_fd = fds[0];
            attention_write_fd = fds[1];
        }
        catch_signal(SIGWINCH, note_resize, SA_RESTART);
        catch_signal(SIGTSTP, note_stop, SA_RESTART);
        catch_signal(SIGCONT, note_continue, SA_RESTART);
        set_wait_companion(WaitCompanion{attend_terminal, attention_read_fd});
    }
    return terminal_session();
}

// The terminal given back for a stop: the last picture, then what the end gives back (colours,
// cursor, its shape, the modes found at start); after the continue it is taken over again.
void stop_for_job_control() {
    const bool was_raw = terminal_session().modes_changed;
    if (terminal_session().screen.suspend != nullptr) {
        terminal_session().screen.suspend();
    }
    if (terminal_session().modes_changed) {
        tcsetattr(terminal_session().fd, TCSANOW, &terminal_session().found);
        terminal_session().modes_changed = false;
    }
    // The stop itself, as the signal's own action would have made it. In a process group that no
    // shell controls the system drops it, and the program just goes on.
    catch_signal(SIGTSTP, SIG_DFL, 0);
    sigset_t stop_signal;
    sigemptyset(&stop_signal);
    sigaddset(&stop_signal, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop_signal, nullptr);
    raise(SIGTSTP);
    catch_signal(SIGTSTP, note_stop, SA_RESTART);
    continued.store(true);
    if (was_raw) {
        set_input_mode(InputMode::raw);
    }
}

// The companion of every wait: answers a stop and a continue, then brings the screen up to date.
int attend_terminal() {
    if (terminal_session().closed) {
        return -1;
    }
    if (stop_asked.exchange(false)) {
        stop_for_job_control();
    }
    const ScreenPart& screen = terminal_session().screen;
    if (continued.exchange(false)) {
        // Whoever had the terminal meanwhile may have changed its modes and its content.
        if (terminal_session().modes_changed) {
            set_input_mode(InputMode::raw);
        }
        if (screen.forget_shown != nullptr) {
            screen.forget_shown();
        }
    }
    if (screen.present == nullptr) {
        return -1;
    }
    screen.present();
    return screen.repaint_pending() ? repaint_follow_up_ms : -1;
}

}  // namespace

int terminal_fd() { return open_session().fd; }

bool terminal_is_standard_output() { return open_session().on_standard_output; }

void set_input_mode(InputMode mode) {
    TerminalSession& terminal = open_session();
    if (!terminal.modes_known || terminal.closed) {
        return;
    }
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
    TerminalSession& terminal = open_session();
    if (terminal.fd < 0) {
        return {};
    }
    auto capped = [](int cells) { return std::clamp(cells, 0, largest_screen_side); };
    winsize size{};
    if (ioctl(terminal.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        return {capped(size.ws_col), capped(size.ws_row)};
    }
    if (terminal.drawable) {
        return {capped(terminfo_number(TerminfoNumber::columns)), capped(terminfo_number(TerminfoNumber::lines))};
    }
    return {};
}

bool take_resize_notice() { return resized.exchange(false); }

void send_to_terminal(std::string_view bytes) {
    // A terminal that takes nothing (held, gone) never keeps the program from ending: the wait
    // gives up when a termination signal comes, and the rest of the picture is lost with it.
    write_or_give_up(open_session().closed ? -1 : terminal_session().fd, bytes);
}

bool keys_reachable() {
    TerminalSession& terminal = open_session();
    if (terminal.fd >= 0 || terminal.input_refusal.empty()) {
        return true;
    }
    std::string line = program_invocation_short_name;
    line += ": standard input is a terminal, but " + terminal.input_refusal +
            ", so its keys cannot be read; taking the input as ended\n";
    write_or_give_up(STDERR_FILENO, line);
    terminal.input_refusal.clear();
    return false;
}

void switch_mouse_reports_off() {
    TerminalSession& terminal = open_session();
    if (!terminal.closed && !terminal.mouse_off.empty()) {
        send_to_terminal(terminal.mouse_off);
        terminal.mouse_off.clear();
    }
}

const TerminalCapabilities* terminal_capabilities() {
    const TerminalSession& terminal = open_session();
    return terminal.drawable ? &terminal.capabilities : nullptr;
}

void set_screen_part(ScreenPart part) { terminal_session().screen = part; }

bool terminal_session_open() { return terminal_session().opened && !terminal_session().closed; }

void close_terminal() {
    if (!terminal_session().opened || terminal_session().closed) {
        return;
    }
    if (terminal_session().screen.end != nullptr) {
        terminal_session().screen.end();
    }
    terminal_session().closed = true;
    set_wait_companion(WaitCompanion{});
    if (terminal_session().modes_changed) {
        tcsetattr(terminal_session().fd, TCSANOW, &terminal_session().found);
        terminal_session().modes_changed = false;
    }
    (void)terminal_session().opened_fd.close();
}

}  // namespace platform::host
