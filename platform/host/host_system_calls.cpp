/*
 * Moves blocks of bytes out through calls that may each take only a part, resuming from the count
 * already written, and turns the result of a close into an error number.
 */
#include "host_system_calls.h"

#include <sys/types.h>
#include <unistd.h>

namespace platform::host {

WriteOutcome write_all(int fd, std::span<const std::uint8_t> bytes, WaitForRoom wait_for_room) {
    WriteOutcome outcome;
    while (outcome.done < bytes.size()) {
        // A refused wait leaves error at 0, so only done falling short of bytes.size() tells the
        // caller that bytes remain.
        if (wait_for_room != nullptr && !wait_for_room(fd)) {
            return outcome;
        }
        const std::span<const std::uint8_t> rest = bytes.subspan(outcome.done);
        const ssize_t written = retry_after_signal(-1, ::write, fd, rest.data(), rest.size());
        if (written > 0) {
            outcome.done += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EAGAIN) {
            continue;
        } else {
            outcome.error = written == 0 ? EIO : errno;
            return outcome;
        }
    }
    return outcome;
}

WriteOutcome write_all_at(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset,
                          RetryAfterError retry_after) {
    WriteOutcome outcome;
    while (outcome.done < bytes.size()) {
        // If 300 of 512 bytes at offset 1000 went out, the next call writes the remaining 212 at
        // 1300.
        const std::span<const std::uint8_t> rest = bytes.subspan(outcome.done);
        const ssize_t written = retry_after_signal(-1, ::pwrite, fd, rest.data(), rest.size(),
                                                   static_cast<off_t>(offset + outcome.done));
        if (written > 0) {
            outcome.done += static_cast<std::size_t>(written);
            continue;
        }
        // errno is saved before retry_after runs, since calls made there could overwrite it.
        const int error = written == 0 ? ENOSPC : errno;
        if (!retry_after(error)) {
            outcome.error = error;
            return outcome;
        }
    }
    return outcome;
}

// errno counts only after a failed close; a success may leave an older value in it.
int close_descriptor(int fd) { return ::close(fd) != 0 && errno != EINTR ? errno : 0; }

}  // namespace platform::host
