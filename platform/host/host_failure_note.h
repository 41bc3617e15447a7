// The record behind the host's note (include/platform/host/host_note.h): one owner for what the
// note needs from the file layer, the console and the terminal, kept from the failure to the end
// of the run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::host {

// Why the host refused a file where no host error says it: the facts that DOS's rules refused.
enum class HostReason : std::uint8_t {
    none,
    read_only,            // the owner's write bit is off
    more_links,           // a file with more than one hard link
    symbolic_link,        // a symbolic link in the entry's place or on its way
    directory,            // a directory in a file's place
    not_a_file,           // a FIFO, a socket or a device node
    locked,               // another process holds a lock on it
    standard_output,      // the file standard output is redirected to
    standard_input,       // the file standard input comes from
    open_elsewhere,       // open here already under another DOS path
    folder_not_writable,  // a create refused in its folder
};

// The host error behind the failure answer about to be made (errno). The file layer and the
// console tell it just before they answer a host error.
void note_host_error(int error);

// The reason behind the failure answer about to be made, where no host error tells it; process:
// the process that holds a lock, when the lock says (0 when it does not); other: the DOS path the
// file is open by already (open_elsewhere).
void note_host_reason(HostReason reason, pid_t process = 0, std::string_view other = {});

// A failure answer is being made (answer_dos_error, answer_critical_error): it takes the host
// error and the reason told just before, or none. So the note always has those of the last failed
// call.
void settle_failure_answer();

// The note's text, empty when the run has nothing to note; for write_host_note and the tests.
std::string host_note_text(std::string_view program_name);

// Forgets everything noted, for the tests.
void reset_host_note();

}  // namespace platform::host
