// The host's way with system calls, kept in one place: a call that a signal interrupted is made
// again, and a write of many bytes goes on until all are out.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>

namespace platform::host {

// Makes the call again while it fails (answers failed) because a signal came meanwhile (EINTR),
// as LLVM's RetryAfterSignal does; the answer of the last call, errno as it left it.
template <typename Failed, typename Function, typename... Arguments>
auto retry_after_signal(const Failed& failed, const Function& function, Arguments&&... arguments) {
    for (;;) {
        const auto answer = std::invoke(function, std::forward<Arguments>(arguments)...);
        if (!(answer == failed) || errno != EINTR) {
            return answer;
        }
    }
}

// What a write of many bytes did: how many went out, and the host error that stopped it (0 when
// all went out, or when the wait for room gave up).
struct WriteOutcome {
    std::size_t done = 0;
    int error = 0;
};

// Waits until the descriptor takes bytes; false gives the write up.
using WaitForRoom = bool (*)(int fd);

// Writes all the bytes to the descriptor, call after call, again after a signal and after EAGAIN.
// With wait_for_room, each call waits for it first. A call that takes nothing stops the write
// with EIO.
WriteOutcome write_all(int fd, std::span<const std::uint8_t> bytes, WaitForRoom wait_for_room = nullptr);

// Whether a failed write may be made again, the error it met being this one.
using RetryAfterError = bool (*)(int error);

// Writes all the bytes at a file offset, call after call, again after a signal and whenever
// retry_after says so. A call that takes nothing counts as a lack of space (ENOSPC).
WriteOutcome write_all_at(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset,
                          RetryAfterError retry_after);

// Closes a descriptor; 0, or the host error. An interrupted close counts as done: Linux has let
// the descriptor go already, and a second close could take another thread's.
int close_descriptor(int fd);

}  // namespace platform::host
