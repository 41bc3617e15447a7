// The host's note beside a failure report, for the programs' process entries (main.cpp) only: at
// the end of the run, the terminal is put back and the note goes to standard error.
#pragma once

#include <span>
#include <string_view>

namespace platform::host {

// Starts the note of this run: the program's name, which begins each line, and the arguments of
// the command line that the program ignores, which the note names. Before the program runs.
void begin_host_note(std::string_view program_name, std::span<const char* const> ignored_arguments);

// Puts the terminal back, then writes the note of this run on standard error, if there is one
// (what note_report_made has not written already):
// after a failure report, what the program was doing, where the DOS path it names lies on the
// host (the drive variable that made it) and the host's own error text, or the terminal's size
// and what the program needs; and a hint about input with line feeds but no carriage return.
void write_host_note(std::string_view program_name);

}  // namespace platform::host
