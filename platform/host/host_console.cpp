#include "host_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "host_dos.h"
#include "host_failure_note.h"
#include "host_file_state.h"
#include "host_files_internal.h"
#include "host_signals.h"
#include "host_system_calls.h"
#include "host_keyboard.h"
#include "host_terminal.h"
#include "host_video.h"
#include "text_cells.h"
#include "platform/console.h"

namespace platform::host {
namespace {


// The width of the terminal on standard output, or nothing when standard output is no terminal.
std::optional<int> terminal_width() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
        return std::nullopt;
    }
    return size.ws_col == 0 ? default_width : static_cast<int>(size.ws_col);
}

// Moves the tracked column as the byte moves the cursor: on a terminal as the BIOS teletype does
// (a tab is one column, as on DOS, wherever the terminal's own tab stops put its cursor), in a
// file by counting the bytes since the last line end.
void track_column(ConsoleOutput& output, std::uint8_t byte, bool terminal) {
    if (terminal) {
        output.column = teletype_column(output.column, output.width, byte);
    } else {
        output.column = byte == '\r' || byte == '\n' ? 1 : output.column + 1;
    }
}

void append_byte(ConsoleOutput& output, std::uint8_t byte) {
    if (output.fill == output.buffer.size()) {
        flush_console_output();
    }
    output.buffer[output.fill++] = byte;
}

// The console's direct output as it is when no screen owns the terminal: the byte goes to
// standard output, and the column follows it.
void write_direct_output_to_standard_output(std::uint8_t byte) {
    const std::optional<int> width = terminal_width();
    if (width) {
        host_console().output.width = *width;
    }
    track_column(host_console().output, byte, width.has_value());
    append_byte(host_console().output, byte);
}

// The terminal while the program reads a key: no echo, no line editing, and Ctrl+C read as a key
// like any other. The settings are put back when the read is over, however it ends.
struct RawKeyMode {
    termios saved{};
    bool changed = false;

    RawKeyMode() {
        if (tcgetattr(STDIN_FILENO, &saved) != 0) {
            return;
        }
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        changed = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawKeyMode() {
        if (changed) {
            tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        }
    }
    RawKeyMode(const RawKeyMode&) = delete;
    RawKeyMode& operator=(const RawKeyMode&) = delete;
};

// One key typed at the terminal. A key that sends an escape sequence arrives in one read and is
// an extended key, whose character code is 0.
std::uint8_t read_terminal_key() {
    const RawKeyMode mode;
    std::array<std::uint8_t, 16> bytes{};
    for (;;) {
        wait_until_readable(STDIN_FILENO, -1);
        const ssize_t count = retry_after_signal(-1, read, STDIN_FILENO, bytes.data(), bytes.size());
        if (count < 0 && errno == EAGAIN) {
            continue;
        }
        if (count <= 0) {
            return 0;
        }
        if (count > 1 && bytes[0] == 0x1B) {
            return 0;
        }
        return bytes[0];
    }
}

// One byte of redirected standard input; 0 at its end.
std::uint8_t read_redirected_key() {
    std::uint8_t byte = 0;
    for (;;) {
        wait_until_readable(STDIN_FILENO, -1);
        const ssize_t count = retry_after_signal(-1, read, STDIN_FILENO, &byte, 1);
        if (count < 0 && errno == EAGAIN) {
            continue;
        }
        return count == 1 ? byte : 0;
    }
}


// Writes bytes to standard output, waiting while it takes nothing; the bytes written, and the
// errno of a refused write (0 when none refused, or when the wait gave up for a termination).
WriteOutcome write_to_standard_output(const std::uint8_t* bytes, std::size_t count) {
    // A standard output closed at start stands on /dev/null only to keep its number: it refuses
    // every write, as the closed descriptor would.
    WriteOutcome outcome = standard_descriptor_closed_at_start(STDOUT_FILENO)
                               ? WriteOutcome{.done = 0, .error = EBADF}
                               : write_all(STDOUT_FILENO, {bytes, count}, wait_until_writable);
    if (outcome.error != 0) {
        host_console().output.refused = true;
    } else if (outcome.done < count && !termination_requested()) {
        outcome.error = EIO;  // standard output never took the bytes
    }
    return outcome;
}

// Writes what standard output refused to standard error, giving up as soon as that fails too.
void write_to_standard_error(const std::uint8_t* bytes, std::size_t count) {
    (void)write_all(STDERR_FILENO, {bytes, count}, wait_until_writable);
}


}  // namespace

void flush_console_output() {
    ConsoleOutput& output = host_console().output;
    if (output.fill == 0) {
        return;
    }
    // Start-up messages can come before the critical-error handler, which ignores SIGPIPE.
    ignore_broken_pipe();
    // What standard output refuses (a full device, a closed pipe) goes to standard error, so that
    // a failure report about that very output still reaches the user; output that nobody takes
    // when the program is asked to end is dropped.
    const WriteOutcome outcome = write_to_standard_output(output.buffer.data(), output.fill);
    if (outcome.error != 0) {
        write_to_standard_error(output.buffer.data() + outcome.done, output.fill - outcome.done);
    }
    output.fill = 0;
}

DosCountAnswer write_standard_output(std::span<const std::uint8_t> bytes) {
    const bool terminal = terminal_width().has_value();
    for (const std::uint8_t byte : bytes) {
        track_column(host_console().output, byte, terminal);
    }
    flush_console_output();
    ignore_broken_pipe();
    const WriteOutcome outcome = write_to_standard_output(bytes.data(), bytes.size());
    const auto count = static_cast<std::uint16_t>(outcome.done);
    if (outcome.error == 0) {
        return {{}, static_cast<std::uint16_t>(bytes.size())};
    }
    // The host's error goes into the failure note, also for a short write, which DOS does not
    // answer as a failure.
    note_host_error(outcome.error);
    if (is_space_error(outcome.error)) {
        settle_failure_answer();
        return {{}, count};
    }
    return {answer_critical_error(critical_code::write_fault, FailingUnit::character_device), count};
}

namespace {

std::array<bool, 3> closed_at_start{};

}  // namespace

bool standard_descriptor_closed_at_start(int fd) {
    return fd >= STDIN_FILENO && fd <= STDERR_FILENO && closed_at_start[static_cast<std::size_t>(fd)];
}

void reserve_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        closed_at_start[static_cast<std::size_t>(fd)] = true;
        // The lowest free number is this one, since the ones below are open by now.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            (void)close_descriptor(opened);
        }
    }
}

void set_direct_output_route(DirectOutputRoute route) {
    flush_console_output();
    host_console().output.route = route;
}

void set_refusal_route(DirectOutputRoute route) { host_console().output.refusal_route = route; }

BusyPass pace_busy_pass(BusyPacing& pacing, steady_clock::time_point now) {
    BusyPass pass;
    if (!pacing.running || now - pacing.last > busy_loop_gap) {
        pacing.running = true;
        pacing.due = now;
        pass.starts_loop = true;
    }
    pacing.due += busy_pass_time;
    pacing.last = now;
    if (pacing.due - now >= busy_slice) {
        // The passes behind and those to come up to a long wait are paid for at once: a pause is
        // a few waits, not one every few milliseconds; the passes after it run unpaced until the
        // time they stand for catches up.
        const auto behind = std::chrono::duration_cast<std::chrono::milliseconds>(pacing.due - now);
        pass.wait = std::max(behind, busy_wait);
    }
    return pass;
}

}  // namespace platform::host

namespace platform {

// The entry of function 06h: while the blanker's screen owns the terminal its route takes the
// byte, otherwise the byte goes to standard output.
void dos_direct_output(std::uint8_t byte) {
    host::settle_previous_call();
    constexpr std::uint8_t bell = 7;
    if (byte == bell && host::bell_joins_run_of_refused_keys()) {
        return;
    }
    if (host::host_console().output.route.write_byte != nullptr) {
        host::host_console().output.route.write_byte(byte);
        return;
    }
    if (host::host_console().output.refused && host::host_console().output.refusal_route.write_byte != nullptr) {
        host::host_console().output.refusal_route.write_byte(byte);
        return;
    }
    host::write_direct_output_to_standard_output(byte);
}

ConsolePlace console_place() {
    host::settle_previous_call();
    if (host::host_console().output.route.place != nullptr) {
        return host::host_console().output.route.place();
    }
    if (host::host_console().output.refused && host::host_console().output.refusal_route.place != nullptr) {
        return host::host_console().output.refusal_route.place();
    }
    const std::optional<int> width = host::terminal_width();
    if (width) {
        host::host_console().output.width = *width;
        // A terminal made narrower since the last byte wraps the cursor onto the next line.
        if (host::host_console().output.column > *width) {
            host::host_console().output.column = 1;
        }
    }
    return ConsolePlace{.column = host::host_console().output.column,
                        .width = width.value_or(host::default_width)};
}

void dos_discard_type_ahead() {
    host::settle_previous_call();
    host::check_termination_request();
    host::flush_console_output();
    // The keys the host keyboard has read from the terminal are its BIOS buffer: they go too.
    host::discard_typed_keys();
    if (isatty(STDIN_FILENO)) {
        tcflush(STDIN_FILENO, TCIFLUSH);
    }
}

std::uint8_t dos_discard_and_read_key() {
    host::settle_previous_call();
    host::check_termination_request();
    host::flush_console_output();
    // The screen is brought up to date before the wait (the report sits in its video memory).
    host::present();
    if (!isatty(STDIN_FILENO)) {
        return host::read_redirected_key();
    }
    host::discard_typed_keys();
    tcflush(STDIN_FILENO, TCIFLUSH);
    return host::read_terminal_key();
}

void release_time_slice() {
    host::settle_previous_call();
    host::check_termination_request();
    if (isatty(STDIN_FILENO) != 1) {
        return;
    }
    host::BusyPacing& pacing = host::host_console().busy_pacing;
    const host::BusyPass pass = host::pace_busy_pass(pacing, host::steady_clock::now());
    if (pass.starts_loop) {
        host::present();  // what the program drew before the loop shows while it runs
    }
    if (pass.wait.count() > 0) {
        // A wait on nothing but the time: signals end it, and the terminal is attended meanwhile.
        (void)host::wait_until_readable(-1, static_cast<int>(pass.wait.count()));
        pacing.last = host::steady_clock::now();
    }
}

bool dos_get_break_checking() {
    host::settle_previous_call();
    return host::host_console().break_checking.on;
}

// With the checking off, DOS lets a program run through Ctrl+C unless it reads the console; the
// host matches that by ignoring SIGINT, and puts back what was there when the checking is on.
void dos_set_break_checking(bool on) {
    host::settle_previous_call();
    host::BreakChecking& checking = host::host_console().break_checking;
    checking.on = on;
    if (!on && !checking.interrupt_ignored) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        checking.interrupt_ignored = sigaction(SIGINT, &ignore, &checking.saved_interrupt) == 0;
    } else if (on && checking.interrupt_ignored) {
        sigaction(SIGINT, &checking.saved_interrupt, nullptr);
        checking.interrupt_ignored = false;
    }
}

// What DOS 3.30 leaves free in 640 KiB beside itself and the command interpreter, or less when the
// process's own limits are lower.
std::size_t dos_free_memory_bytes() {
    host::settle_previous_call();
    host::check_termination_request();
    std::size_t bytes = 560 * 1024;
    for (const int limit_kind : {RLIMIT_DATA, RLIMIT_AS}) {
        rlimit limit{};
        if (getrlimit(limit_kind, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < bytes) {
            bytes = static_cast<std::size_t>(limit.rlim_cur);
        }
    }
    return bytes / 16 * 16;
}

// The room for data and stack is the room left on the stack: its limit, less what the start of
// the process took above this call (the arguments, the environment, the start-up frames). The
// programs need less than this at their deepest: the blanker about 110 KiB, most of it the
// terminfo library reading the terminal's entry, the splitter about 16 KiB. A run with less
// would end in a crash somewhere later, so it ends here with the documented answer instead,
// before anything deep has run.
bool startup_room_available() {
    host::settle_previous_call();
    host::reserve_standard_descriptors();
    host::check_termination_request();
    constexpr std::uintptr_t needed_stack_bytes = 256 * 1024;
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return true;
    }
    // The top of the stack: the page that ends with the program's file name, the first thing
    // the system put there.
    const auto* file_name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (file_name == nullptr || page == 0) {
        return limit.rlim_cur >= needed_stack_bytes;
    }
    const std::uintptr_t top =
        (reinterpret_cast<std::uintptr_t>(file_name) + std::strlen(file_name) + page) & ~(page - 1);
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::uintptr_t used = top > here ? top - here : 0;
    return limit.rlim_cur >= used + needed_stack_bytes;
}

// The paragraph of the program's code in this run's address space: where the loader placed it,
// which address-space randomisation changes from run to run.
std::uint16_t code_load_segment() {
    host::settle_previous_call();
    const auto address = reinterpret_cast<std::uintptr_t>(&code_load_segment);
    return static_cast<std::uint16_t>((address >> 4) & 0xFFFF);
}

}  // namespace platform
