// The record behind the host's note (include/platform/host/host_note.h): one owner for what the
// note needs from the file layer, the console and the terminal, kept from the failure to the end
// of the run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host_terminal.h"
#include "platform/failure_note.h"

namespace platform::host {

// The host error behind the failure answer about to be made (errno). The file layer and the
// console tell it just before they answer a host error.
void note_host_error(int error);

// A failure answer is being made (answer_dos_error, answer_critical_error): it takes the host
// error told just before, or none. So the note always has the error of the last failed call.
void settle_failure_answer();

// The note's text, empty when the run has nothing to note; for write_host_note and the tests.
std::string host_note_text(std::string_view program_name);

// The note family of the host machine: the failure, the words the program gave about it, the
// host error behind it and the hints gathered for the end of the run.
struct HostNote {
    int pending_error = 0;  // told by note_host_error, not yet taken by a failure answer
    int answer_error = 0;   // the host error of the last failure answer, 0 when it had none
    bool failed = false;
    std::string message;
    FailureWords words;
    int host_error = 0;                        // the host error behind the failure, 0 when none
    TerminalSize terminal;                     // the terminal's size at a screen failure
    std::vector<std::string> bare_line_feeds;  // DOS paths, "" for standard input
};

// The note of the host machine (host_machine.h).
HostNote& host_note();


}  // namespace platform::host
