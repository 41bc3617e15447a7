#include "console/host_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "files/host_file_state.h"
#include "files/host_files_internal.h"
#include "signals/host_signals.h"
#include "host_system_calls.h"
#include "keyboard/host_keyboard.h"
#include "terminal/host_terminal.h"
#include "video/host_video.h"
#include "text_cells.h"
#include "platform/console.h"

namespace platform::host {
namespace {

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

}  // namespace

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
    const std::optional<int> width = host::standard_output_width();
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
