#include "signals/host_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <initializer_list>
#include <vector>

#include "platform/console.h"

namespace platform::host {
namespace {

// The flag is written by the signal handler, so it must be lock-free; the pipe's write end is
// only ever written by the handler and never drained, so that it stays readable for every wait.
std::atomic<bool> termination_flag{false};
std::atomic<bool> termination_thrown{false};
int wake_read_fd = -1;
int wake_write_fd = -1;
// The handlers, and the pipe they write, are the process's: installed once for all machines.
bool handlers_installed = false;

static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void note_termination_signal(int) {
    const int saved_errno = errno;
    termination_flag.store(true);
    const char byte = 1;
    // A full pipe already wakes every wait, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = write(wake_write_fd, &byte, 1);
    errno = saved_errno;
}

}  // namespace

std::vector<int> termination_signals() {
    // Every signal whose own action ends the process and that a handler may catch, but the ones
    // the host answers otherwise: SIGINT is ignored while DOS's Ctrl+C checking is off, SIGPIPE
    // and SIGXFSZ are ignored, so that their failed writes are answered as DOS answers them. The
    // crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) keep their own
    // action: after one of them the program's state cannot be trusted to take its end step.
    std::vector<int> signals{SIGHUP,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,   SIGALRM,
                             SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGSTKFLT, SIGPWR};
    // The real-time signals end the process too; those below SIGRTMIN belong to the C library.
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        signals.push_back(signal_number);
    }
    return signals;
}

void install_termination_handlers() {
    if (handlers_installed) {
        return;
    }
    handlers_installed = true;
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wake_read_fd = fds[0];
        wake_write_fd = fds[1];
    }
    struct sigaction action {};
    action.sa_handler = note_termination_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking call that the signal interrupts returns, and its caller looks at
    // the flag.
    action.sa_flags = 0;
    for (const int signal_number : termination_signals()) {
        sigaction(signal_number, &action, nullptr);
    }
    ignore_broken_pipe();
    ignore_file_size_signal();
}

namespace {

// Ignores a signal from now on; asked at every call of the services that need it, it acts once.
void ignore_signal_once(int signal_number, bool& ignored) {
    if (ignored) {
        return;
    }
    ignored = true;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(signal_number, &ignore, nullptr);
}

}  // namespace

void ignore_file_size_signal() {
    static bool ignored = false;
    ignore_signal_once(SIGXFSZ, ignored);
}

void ignore_broken_pipe() {
    static bool ignored = false;
    ignore_signal_once(SIGPIPE, ignored);
}

bool termination_requested() { return termination_flag.load(); }

void check_termination_request() {
    if (termination_flag.load() && !termination_thrown.exchange(true)) {
        throw TerminationRequest{};
    }
}

int termination_wake_fd() { return wake_read_fd; }

void set_wait_companion(WaitCompanion next) { host_waits().companion = next; }

namespace {

// The companion's attention before a wait, and the time it allows the wait (-1: no limit).
int attend_companion() {
    HostWaits& waits = host_waits();
    if (waits.companion.attend == nullptr || waits.attending) {
        return -1;
    }
    waits.attending = true;
    const int allowed_ms = waits.companion.attend();
    waits.attending = false;
    return allowed_ms;
}

}  // namespace

bool wait_until_readable(int fd, int timeout_ms) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        if (termination_flag.load()) {
            termination_thrown.store(true);
            throw TerminationRequest{};
        }
        const int allowed_ms = attend_companion();
        if (termination_flag.load()) {
            continue;  // the check at the top throws
        }
        int wait_ms = -1;
        if (timeout_ms >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            wait_ms = left.count() < 0 ? 0 : static_cast<int>(left.count());
        }
        const bool companion_limits = allowed_ms >= 0 && (wait_ms < 0 || allowed_ms < wait_ms);
        if (companion_limits) {
            wait_ms = allowed_ms;
        }
        pollfd watched[3] = {{fd, POLLIN, 0},
                             {wake_read_fd, POLLIN, 0},
                             {host_waits().attending ? -1 : host_waits().companion.wake_fd, POLLIN, 0}};
        const int ready = poll(watched, 3, wait_ms);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A descriptor that cannot be polled is left to the read that follows to report.
            return true;
        }
        if (watched[1].revents != 0 || termination_flag.load()) {
            continue;  // the check at the top throws
        }
        if (watched[0].revents != 0) {
            return true;
        }
        if (watched[2].revents != 0) {
            // The companion's signal: its bytes only wake; the companion attends at the top.
            char drained[64];
            while (read(host_waits().companion.wake_fd, drained, sizeof drained) > 0) {
            }
            continue;
        }
        if (ready == 0 && companion_limits) {
            continue;  // the companion's follow-up, at the top
        }
        if (ready == 0) {
            return false;
        }
    }
}

bool wait_until_writable(int fd) {
    // Once the program is asked to end, output still gets a short while to go out (the end step
    // puts the terminal back), but no longer.
    constexpr int grace_ms = 100;
    for (;;) {
        const bool ending = termination_flag.load();
        pollfd watched[2] = {{fd, POLLOUT, 0}, {ending ? -1 : wake_read_fd, POLLIN, 0}};
        const int ready = poll(watched, 2, ending ? grace_ms : -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (ready == 0) {
            return false;
        }
        if (watched[0].revents != 0) {
            // An error (a pipe without reader) is left to the write that follows to report.
            return (watched[0].revents & POLLNVAL) == 0;
        }
        // The termination signal came: wait again, for the short while only.
    }
}

}  // namespace platform::host
