/*
 * Holds a failure's cause as pending until the next failure answer takes it.
 */
#include "note/host_failure_causes.h"

namespace platform::host {

void note_host_error(int error) { host_note().pending.error = error; }

void note_host_reason(HostReason reason, pid_t process, std::string_view other) {
    host_note().pending.reason = reason;
    host_note().pending.process = process;
    host_note().pending.other.assign(other);
}

// Leaving an empty cause behind keeps this error or reason out of the next answer.
void settle_failure_answer() { host_note().answer = std::exchange(host_note().pending, HostCause{}); }

}  // namespace platform::host
