#include "host_system_calls.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <optional>

namespace platform::host {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            (void)close_descriptor(fd_);
        }
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) {
        (void)close_descriptor(fd_);
    }
}

int UniqueFd::release() { return std::exchange(fd_, -1); }

int UniqueFd::close() { return fd_ >= 0 ? close_descriptor(release()) : 0; }

namespace {

// Waits without a time limit until the descriptor takes bytes.
bool wait_without_limit(int fd) {
    pollfd watched{fd, POLLOUT, 0};
    return retry_after_signal(-1, poll, &watched, 1, -1) == 1 && (watched.revents & POLLNVAL) == 0;
}

// The one loop of write_all and write_all_at: at the offset when there is one.
WriteOutcome write_everything(int fd, std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> offset,
                              WaitForRoom wait_for_room) {
    WriteOutcome outcome;
    while (outcome.done < bytes.size()) {
        if (wait_for_room != nullptr && !wait_for_room(fd)) {
            return outcome;
        }
        const std::span<const std::uint8_t> rest = bytes.subspan(outcome.done);
        // A write that a signal interrupts goes back to the caller's wait, which sees a
        // termination request: a descriptor that filled up between the wait and the write would
        // otherwise hold the program in the write again.
        const ssize_t written = offset ? retry_after_signal(-1, ::pwrite, fd, rest.data(), rest.size(),
                                                            static_cast<off_t>(*offset + outcome.done))
                                : wait_for_room != nullptr
                                    ? ::write(fd, rest.data(), rest.size())
                                    : retry_after_signal(-1, ::write, fd, rest.data(), rest.size());
        if (written > 0) {
            outcome.done += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            if (wait_for_room == nullptr && !wait_without_limit(fd)) {
                outcome.error = EAGAIN;
                return outcome;
            }
        } else {
            outcome.error = written == 0 ? ENOSPC : errno;
            return outcome;
        }
    }
    return outcome;
}

}  // namespace

WriteOutcome write_all(int fd, std::span<const std::uint8_t> bytes, WaitForRoom wait_for_room) {
    return write_everything(fd, bytes, std::nullopt, wait_for_room);
}

WriteOutcome write_all_at(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    return write_everything(fd, bytes, offset, nullptr);
}

// errno counts only after a failed close; a success may leave an older value in it.
int close_descriptor(int fd) { return ::close(fd) != 0 && errno != EINTR ? errno : 0; }

int open_resolved_beneath(int root, const std::string& relative_path, int flags, mode_t mode, Resolve resolve) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = resolve;
    return static_cast<int>(syscall(SYS_openat2, root, relative_path.c_str(), &how, sizeof how));
}

}  // namespace platform::host
