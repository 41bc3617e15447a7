// Control of the simulated machine's console and process, for tests: redirect the standard
// handles. Everything else (captured output, width, time, memory, Ctrl+C checking) is a field of
// machine().console to set or read directly.
#pragma once

#include <string>

namespace platform::sim {

// Redirects standard output away from the console: handle 1 and direct console output from now
// on go to machine().console.redirected_output, and handle 1 reports a disk file.
void redirect_standard_output();

// Redirects standard input away from the console: handle 0 from now on reads these bytes, then
// reports the end, and reports a disk file.
void redirect_standard_input(std::string bytes);

}  // namespace platform::sim
