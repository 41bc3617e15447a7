// The host's answer to being asked to end (SIGTERM, SIGHUP, SIGQUIT and every other signal that
// would end the process and can be caught): a flag that the services check and a wake-up
// descriptor that blocking waits watch, shared by every part of the host.
#pragma once

#include <vector>

namespace platform::host {

// The termination signals: every signal whose default action ends the process and that can be
// caught, but SIGINT, SIGPIPE and SIGXFSZ (ignored) and the crash signals (left to their own
// action): SIGHUP, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
// SIGIO, SIGSTKFLT, SIGPWR and SIGRTMIN to SIGRTMAX.
std::vector<int> termination_signals();

// Installs the handlers of the termination signals and ignores SIGPIPE and SIGXFSZ, once per process; later
// calls do nothing. A handler only sets the flag and makes the wake-up descriptor readable.
void install_termination_handlers();

// Ignores SIGXFSZ, once per process, so that a write past the file size limit (ulimit -f) fails
// with EFBIG, which the file layer answers as a full disk, instead of ending the program.
void ignore_file_size_signal();

// Ignores SIGPIPE, once per process, so that a closed pipe on standard output gives a failed
// write instead of ending the program.
void ignore_broken_pipe();

// Whether a termination signal has arrived since the handlers were installed.
bool termination_requested();

// Throws platform::TerminationRequest from the first call after a termination signal and never
// again, so that the program leaves its work once and its end step can still use the services.
void check_termination_request();

// A descriptor that becomes readable, and stays readable, once a termination signal has arrived;
// -1 before the handlers are installed. Waits poll it beside their own descriptor.
int termination_wake_fd();

// Waits until fd can be read or timeout_ms milliseconds have passed (a negative timeout waits
// without end). Returns whether fd is readable; throws platform::TerminationRequest whenever a
// termination signal has arrived, before or during the wait, since a wait cannot end otherwise.
bool wait_until_readable(int fd, int timeout_ms);

// Waits until fd takes more bytes. Once a termination signal has arrived (before or during the
// wait) it waits 100 ms at most, and returns false when fd takes nothing by then or is no
// descriptor, so that output that nobody reads never keeps the program from ending. An fd in
// error (a pipe without reader) counts as writable: the write tells what is wrong.
bool wait_until_writable(int fd);

// What the terminal does around the waits of wait_until_readable: before every wait and whenever
// its descriptor wakes one, attend() brings the screen up to date and answers the terminal's own
// signals (a resize, a stop, a continue); it returns how long the wait may last before it must be
// called again (a negative time: without end). wake_fd becomes readable when such a signal
// arrives; the wait drains it. The terminal sets it once when it takes its session up.
struct WaitCompanion {
    int (*attend)() = nullptr;
    int wake_fd = -1;
};
void set_wait_companion(WaitCompanion companion);

// The signals family of the host machine: what its waits do besides waiting. (The termination
// flag and the wake-up pipe that the signal handlers reach are the process's, and stay static.)
struct HostWaits {
    WaitCompanion companion;
    bool attending = false;  // the companion runs: its own waits (output) must not call it again
};

// The waits of the host machine (host_machine.h).
HostWaits& host_waits();

}  // namespace platform::host
