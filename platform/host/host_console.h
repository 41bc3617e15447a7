// The host's console output stream on standard output, shared by direct console output and by
// DOS writes to handle 1, and the seam through which the terminal's screen can take it over.
#pragma once

#include <cstdint>
#include <span>

#include "platform/console.h"

namespace platform::host {

// Sends the console output that waits in the process to standard output. A failure to write it
// drops it quietly: there is nowhere left to report it.
void flush_console_output();

// Appends bytes written to handle 1 to the console output stream, after what direct console
// output left there, and counts them for the cursor column.
void write_standard_output(std::span<const std::uint8_t> bytes);

// Where direct console output goes while the blanker's screen owns the terminal: its teletype
// service and its cursor. Both empty (the start state) send the bytes to standard output.
struct DirectOutputRoute {
    void (*write_byte)(std::uint8_t byte) = nullptr;
    ConsolePlace (*place)() = nullptr;
};

// Sets the route of direct console output; the terminal's screen sets it when it takes the
// terminal over and clears it when it gives the terminal back.
void set_direct_output_route(DirectOutputRoute route);

}  // namespace platform::host
