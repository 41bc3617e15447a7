// Whether the kernel the tests run on resolves paths beneath a directory (openat2, Linux 5.6 and
// later), which the host's files need to follow a symbolic link inside a drive. Without it (an
// older kernel, or qemu-user before version 9, which lacks the call) the host follows no link at
// all, and the tests of links followed inside a drive have nothing to show.
#pragma once

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace test_support {

inline bool kernel_resolves_beneath() {
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH;
    const long fd = syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
    if (fd >= 0) {
        close(static_cast<int>(fd));
        return true;
    }
    return errno != ENOSYS;
}

inline constexpr const char* no_kernel_beneath =
    "the kernel offers no openat2 (qemu-user before 9 lacks it), so no symbolic link is followed";

}  // namespace test_support
