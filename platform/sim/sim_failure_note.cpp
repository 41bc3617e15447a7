// The simulated machine keeps what the program tells it beside its reports, for the tests to read.
#include "platform/failure_note.h"

#include "platform/sim/machine.h"

namespace platform {

void note_failure(std::string_view message, const FailureWords& words) {
    sim::machine().dos.failure_notes.push_back({std::string(message), words});
}

void note_report_made() { ++sim::machine().dos.reports_made; }

void note_bare_line_feeds(std::string_view dos_path) {
    sim::machine().dos.bare_line_feed_notes.emplace_back(dos_path);
}

}  // namespace platform
