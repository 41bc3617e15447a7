// The host's way with system calls, kept in one place: every descriptor has one owner, a call that
// a signal interrupted is made again, a write of many bytes goes on until all are out, and a path
// is opened beneath a directory by the kernel's own resolution.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>

namespace platform::host {

// A host descriptor that closes itself: the one owner of every descriptor the host opens.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    // Gives the descriptor up to the caller, who closes it.
    int release();
    // Closes the descriptor now, as close_descriptor does; 0, or the host error of the close.
    int close();

private:
    int fd_ = -1;
};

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
struct [[nodiscard]] WriteOutcome {
    std::size_t done = 0;
    int error = 0;
};

// Waits until the descriptor takes bytes; false gives the write up.
using WaitForRoom = bool (*)(int fd);

// Writes all the bytes to the descriptor, call after call, again after a signal. Before each call
// it waits with wait_for_room when one is given, also after a signal that interrupted a write;
// without one, a descriptor that takes nothing for
// now (EAGAIN) is waited for with poll, never spun on. A call that takes nothing of what it was
// given means the descriptor has no room left: the write stops with ENOSPC.
WriteOutcome write_all(int fd, std::span<const std::uint8_t> bytes, WaitForRoom wait_for_room = nullptr);

// Writes all the bytes at a file offset as write_all does, without moving the descriptor's own
// offset.
WriteOutcome write_all_at(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset);

// Closes a descriptor that no UniqueFd owns; 0, or the host error. An interrupted close counts as
// done: Linux has let the descriptor go already, and a second close could take another thread's.
int close_descriptor(int fd);

// How openat2 resolves a path beneath its directory (RESOLVE_* flags of linux/openat2.h).
using Resolve = std::uint64_t;

// Opens a path beneath the directory root with open(2) flags and the kernel's beneath-the-root
// resolution; -1 with errno set, ENOSYS where the kernel has no openat2.
int open_resolved_beneath(int root, const std::string& relative_path, int flags, mode_t mode, Resolve resolve);

}  // namespace platform::host
