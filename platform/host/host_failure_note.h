// The record behind the host's note (include/platform/host/host_note.h): one owner for what the
// note needs from the file layer, the console and the terminal, kept from the failure to the end
// of the run.
#pragma once

#include <string>
#include <string_view>

namespace platform::host {

// The host error behind the failure answer about to be made (errno). The file layer and the
// console tell it just before they answer a host error.
void note_host_error(int error);

// A failure answer is being made (answer_dos_error, answer_critical_error): it takes the host
// error told just before, or none. So the note always has the error of the last failed call.
void settle_failure_answer();

// The note's text, empty when the run has nothing to note; for write_host_note and the tests.
std::string host_note_text(std::string_view program_name);

// Forgets everything noted, for the tests.
void reset_host_note();

}  // namespace platform::host
