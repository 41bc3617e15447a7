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

// The pacing of the blanker's start-up pause (release_time_slice).
struct BusyPacing {
    bool running = false;
    steady_clock::time_point due;   // when the passes so far should have ended
    steady_clock::time_point last;  // when the last pass came
};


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
