// The causes behind the host's failure answers, as the file layer and the console tell them just
// before they answer, and the record of the host's note (note/host_failure_note.h) that keeps
// them with the rest of what the note needs until the end of the run.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// What made a failure answer: the host error, or the reason DOS's rules refused, and the
// lock's process or the other DOS path where they tell more.
struct HostCause {
    int error = 0;
    HostReason reason = HostReason::none;
    pid_t process = 0;
    std::string other;
};

// The note family of the host machine: the causes of failure answers, the arguments ignored, the
// lines of the failure and the hints gathered for the end of the run.
struct HostNote {
    HostCause pending;  // told by note_host_error and note_host_reason, not yet taken by an answer
    HostCause answer;   // the cause of the last failure answer
    std::vector<std::string> ignored_arguments;
    bool failed = false;
    std::vector<std::string> failure_lines;  // settled when the failure is noted
    // The inputs with line feeds alone: their DOS paths ("" for standard input) and their hints,
    // settled when they are noted.
    std::vector<std::pair<std::string, std::string>> bare_line_feeds;
    std::string program_name;
    std::size_t written = 0;  // bytes of the note's text written so far
};

// The note of the host machine (host_machine.h).
HostNote& host_note();

}  // namespace platform::host
