// State of the simulated DOS itself: its version, its last error and the critical-error handling.
#pragma once

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/failure_note.h"

namespace platform::sim {

// A failure the program told the machine about, as note_failure gave it.
struct SimFailureNote {
    std::string message;
    FailureWords words;
};

struct SimDos {
    DosVersion version{3, 30};
    // What function 59h reports: the last failed call's error (a later success leaves it).
    ExtendedError last_error;
    // Whether the program's critical-error handler is in force now, and how often it was put in
    // and taken out during the run, so that tests can see it covered the whole run.
    bool critical_handler_installed = false;
    int critical_handler_installs = 0;
    int critical_handler_removals = 0;
    // What the program told the machine beside its reports (failure_note.h), in the order told:
    // its failures, and the DOS paths of inputs with bare line feeds ("" for standard input).
    std::vector<SimFailureNote> failure_notes;
    std::vector<std::string> bare_line_feed_notes;
    // How many failure reports the program told the machine it made (note_report_made).
    int reports_made = 0;
};

// Thrown by the simulated machine when a call meets a critical error while DOS's own handling is
// in force: the real DOS would show its "Abort, Retry, Ignore" prompt, which a test cannot answer.
// It is not the programs' failure type, so it goes straight through to the test.
struct UnhandledCriticalError {
    std::string service;
    CriticalError error;
};

}  // namespace platform::sim
