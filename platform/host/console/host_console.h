// The host's console: DOS's console services over the output stream (host_console_output.h), the
// blanker's start-up pause and DOS's Ctrl+C checking.
#pragma once

#include <signal.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "console/host_console_output.h"

namespace platform::host {

using steady_clock = std::chrono::steady_clock;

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
