// The host's console output stream on standard output, shared by direct console output and by
// DOS writes to handle 1, and the seam through which the terminal's screen can take it over.
#pragma once

#include <signal.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/console.h"
#include "platform/files.h"

namespace platform::host {

// Sends the console output that waits in the process to standard output. A failure to write it
// drops it quietly: there is nowhere left to report it. Output that standard output does not take
// is dropped too once a termination signal has come, so that a full pipe never keeps the program
// from ending.
void flush_console_output();

// Writes bytes of handle 1 to standard output at once, after what direct console output left
// waiting, and counts them for the cursor column: the answer of DOS's write, so that a failure
// ends the program at the write that failed. A full device takes fewer bytes (DOS's full disk);
// a refused write (a closed pipe, a device error) is a write fault of a character device.
// Output that is still blocked when a termination signal comes counts as written: the program is
// ending anyway.
DosCountAnswer write_standard_output(std::span<const std::uint8_t> bytes);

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
using steady_clock = std::chrono::steady_clock;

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


// The blanker's start-up pause on a terminal: a busy loop that gives up its time slice on each
// pass is paced so that a pause of 12,500 passes lasts about two seconds, as long as one display
// cycle, and the screen it follows stays readable. Each pass stands for busy_pass_time; once the
// passes are busy_slice ahead of the clock, one wait pays for them and for those to come up to
// busy_wait, so the pause sleeps in four waits of half a second, in waits that a termination
// signal ends and that repaint after a resize; keys typed meanwhile stay unread in the terminal,
// the keyboard buffer. Redirected input is not paced: the program then runs as fast as it can, as
// on a machine of its own.
constexpr auto busy_pass_time = std::chrono::microseconds(160);
constexpr auto busy_slice = std::chrono::milliseconds(8);
constexpr auto busy_wait = std::chrono::milliseconds(500);
// A pass this long after the last one starts a new busy loop.
constexpr auto busy_loop_gap = std::chrono::milliseconds(100);

// The pacing of the blanker's start-up pause (release_time_slice).
struct BusyPacing {
    bool running = false;
    steady_clock::time_point due;   // when the passes so far should have ended
    steady_clock::time_point last;  // when the last pass came, or the last wait ended
};

struct BusyPass {
    bool starts_loop = false;          // the first pass of a busy loop: the screen is brought up to date
    std::chrono::milliseconds wait{};  // how long the pass waits (zero: not at all)
};

// What the pass of a busy loop that comes at now does; the caller sets pacing.last when a wait
// ends.
BusyPass pace_busy_pass(BusyPacing& pacing, steady_clock::time_point now);


// DOS's extended Ctrl+C checking, and the SIGINT action the host set aside while it is off.
struct BreakChecking {
    bool on = false;  // DOS starts with extended Ctrl+C checking off
    bool interrupt_ignored = false;
    struct sigaction saved_interrupt {};
};

// The console family of the host machine: the gathered output, the start-up pause's pacing and
// the Ctrl+C checking.
struct HostConsole {
    ConsoleOutput output;
    BusyPacing busy_pacing;
    BreakChecking break_checking;
};

// The console of the host machine (host_machine.h).
HostConsole& host_console();

}  // namespace platform::host
