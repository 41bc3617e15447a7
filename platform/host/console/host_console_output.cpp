// The host's console output stream on standard output: gathered in the process, shared by direct
// console output and DOS writes to handle 1, and routed to the screen while one owns the terminal.
#include "console/host_console_output.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "host_system_calls.h"
#include "signals/host_signals.h"
#include "text_cells.h"

namespace platform::host {

namespace {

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

// Writes bytes to standard output, waiting while it takes nothing; the bytes written, and the
// errno of a refused write (0 when none refused, or when the wait gave up for a termination).
WriteOutcome write_to_standard_output(const std::uint8_t* bytes, std::size_t count) {
    // A standard output closed at start stands on /dev/null only to keep its number: it refuses
    // every write, as the closed descriptor would.
    WriteOutcome outcome = standard_descriptor_closed_at_start(STDOUT_FILENO)
                               ? WriteOutcome{.done = 0, .error = EBADF}
                               : write_all(STDOUT_FILENO, {bytes, count}, wait_until_writable);
    if (outcome.error != 0) {
        console_output().refused = true;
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

std::optional<int> standard_output_width() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
        return std::nullopt;
    }
    return size.ws_col == 0 ? default_width : static_cast<int>(size.ws_col);
}

// The console's direct output as it is when no screen owns the terminal: the byte goes to
// standard output, and the column follows it.
void write_direct_output_to_standard_output(std::uint8_t byte) {
    const std::optional<int> width = standard_output_width();
    if (width) {
        console_output().width = *width;
    }
    track_column(console_output(), byte, width.has_value());
    append_byte(console_output(), byte);
}

void flush_console_output() {
    ConsoleOutput& output = console_output();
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

WriteOutcome write_standard_output(std::span<const std::uint8_t> bytes) {
    const bool terminal = standard_output_width().has_value();
    for (const std::uint8_t byte : bytes) {
        track_column(console_output(), byte, terminal);
    }
    flush_console_output();
    ignore_broken_pipe();
    return write_to_standard_output(bytes.data(), bytes.size());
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
        UniqueFd opened(open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY));
        if (opened.get() == fd) {
            (void)opened.release();  // the standard descriptor itself, the process's from now on
        } else if (opened.valid()) {
            dup2(opened.get(), fd);
        }
    }
}

void set_direct_output_route(DirectOutputRoute route) {
    flush_console_output();
    console_output().route = route;
}

void set_refusal_route(DirectOutputRoute route) { console_output().refusal_route = route; }

}  // namespace platform::host
