// The host's console output stream on standard output, shared by direct console output and by
// DOS writes to handle 1, and the seam through which the terminal's screen can take it over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "host_system_calls.h"
#include "platform/console.h"

namespace platform::host {

// Sends the console output that waits in the process to standard output. A failure to write it
// drops it quietly: there is nowhere left to report it. Output that standard output does not take
// is dropped too once a termination signal has come, so that a full pipe never keeps the program
// from ending.
void flush_console_output();

// Writes bytes of handle 1 to standard output at once, after what direct console output left
// waiting, and counts them for the cursor column. The outcome's error is the host's of a refused
// write (a full device, a closed pipe, a device error), or EIO when standard output never took
// the bytes; output that is still blocked when a termination signal comes counts as written: the
// program is ending anyway. The file layer answers it as DOS's write to handle 1.
WriteOutcome write_standard_output(std::span<const std::uint8_t> bytes);

// Writes one byte of direct console output to standard output, the column following it: where
// direct output goes when no route takes it.
void write_direct_output_to_standard_output(std::uint8_t byte);

// The width of the terminal on standard output, or nothing when standard output is no terminal.
std::optional<int> standard_output_width();

// Opens each of the standard descriptors 0, 1 and 2 that is closed on /dev/null, so that no
// descriptor the host makes for itself takes one of their numbers (and is read or written as if
// it were standard input or output). Runs before anything else of the host; later calls find
// nothing to do.
void reserve_standard_descriptors();

// Whether standard descriptor fd (0, 1 or 2) was closed when the process started, and so stands
// on /dev/null: what is written to it goes nowhere, and is refused as by a closed descriptor.
bool standard_descriptor_closed_at_start(int fd);

// Where direct console output goes while the blanker's screen owns the terminal: its teletype
// service and its cursor. Both empty (the start state) send the bytes to standard output.
struct DirectOutputRoute {
    void (*write_byte)(std::uint8_t byte) = nullptr;
    ConsolePlace (*place)() = nullptr;
};

// Sets the route of direct console output; the terminal's screen sets it when it takes the
// terminal over and clears it when it gives the terminal back.
void set_direct_output_route(DirectOutputRoute route);

// Where direct console output goes once standard output has refused a write, while a screen is
// drawn on a terminal that is not standard output: the screen's teletype, so that a failure
// report about that output shows there. Empty (the start state): standard error.
void set_refusal_route(DirectOutputRoute route);

constexpr int default_width = 80;

// Console output is gathered in the process so that a report printed byte by byte costs a few
// writes, not one per byte. It goes out when the buffer is full, before every wait for input,
// when the critical-error handler is removed (the end step's last call) and when the host
// machine is destroyed, before main returns.
struct ConsoleOutput {
    std::array<std::uint8_t, 4096> buffer{};
    std::size_t fill = 0;
    int column = 1;
    int width = default_width;
    DirectOutputRoute route{};
    DirectOutputRoute refusal_route{};
    bool refused = false;  // standard output refused a write (a full device, a closed pipe)

    ~ConsoleOutput() { flush_console_output(); }
};

// The console output of the host machine (host_machine.h).
ConsoleOutput& console_output();

}  // namespace platform::host
