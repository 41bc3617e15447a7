// The host's note (include/platform/host/host_note.h) made from its record
// (note/host_failure_causes.h): what the note needs from the file layer, the console and the
// terminal, kept from the failure to the end of the run.
#pragma once

#include <string>
#include <string_view>

#include "note/host_failure_causes.h"
#include "platform/failure_note.h"

namespace platform::host {

// The note's text, empty when the run has nothing to note; for write_host_note and the tests.
std::string host_note_text(std::string_view program_name);

}  // namespace platform::host
