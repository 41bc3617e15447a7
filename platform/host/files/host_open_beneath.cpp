/*
 * Opens paths relative to a root descriptor, so that resolution stays beneath it. open_beneath
 * tries openat2 first and falls back to a walk with openat when the tuning or the kernel rules
 * that out. What the kernel answered is kept in kernel_beneath(), which later calls consult. The
 * one-mount variant has no fallback and fails with ENOSYS instead.
 */
#include "files/host_open_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/host_file_state.h"
#include "files/host_files_internal.h"
#include "host_system_calls.h"

namespace platform::host {

namespace {

int open_with_kernel_beneath(int root, const std::string& relative_path, int flags, mode_t mode, Links links) {
    return open_resolved_beneath(root, relative_path, flags, mode,
                                 RESOLVE_BENEATH |
                                     (links == Links::none ? RESOLVE_NO_SYMLINKS : RESOLVE_NO_MAGICLINKS));
}

// Without openat2, each component is opened on its own and no symbolic link is followed.
int open_component_by_component(int root, const std::string& relative_path, int flags, mode_t mode) {
    // Owns the directory reached so far; root stays the caller's and is never closed here.
    UniqueFd directory;
    int at = root;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative_path.find('/', start);
        const std::string name = relative_path.substr(start, slash == std::string::npos ? slash : slash - start);
        if (slash == std::string::npos) {
            // The last component alone gets the caller's flags and mode: for "A/B/C", A and B are
            // opened as O_PATH directories, then C as asked.
            return openat(at, name.c_str(), flags | O_NOFOLLOW, mode);
        }
        UniqueFd next(openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            // O_NOFOLLOW makes a link on the way no directory (ENOTDIR); it is a link that may not
            // be followed (ELOOP), as the kernel's resolution answers.
            struct stat entry {};
            if (errno == ENOTDIR && fstatat(at, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(entry.st_mode)) {
                errno = ELOOP;
            }
            return -1;
        }
        // Closes the previous directory, which is no longer needed once next is open; at must then
        // be taken anew, as its old descriptor is gone.
        directory = std::move(next);
        at = directory.get();
        start = slash + 1;
    }
}

}  // namespace

int open_beneath(int root, const std::string& relative_path, int flags, mode_t mode, Links links) {
    flags |= O_CLOEXEC;
    if (file_tuning().beneath_resolution && kernel_beneath() != KernelBeneath::missing) {
        const int fd = open_with_kernel_beneath(root, relative_path, flags, mode, links);
        // Any answer but ENOSYS, even a failure such as ENOENT, proves the call exists and is
        // final; walking again would let a refused path be retried by other rules.
        if (fd >= 0 || errno != ENOSYS) {
            kernel_beneath() = KernelBeneath::available;
            return fd;
        }
        kernel_beneath() = KernelBeneath::missing;
    }
    return open_component_by_component(root, relative_path, flags, mode);
}

int open_beneath_on_one_mount(int root, const std::string& relative_path, int flags) {
    // An untried kernel passes this test and answers for itself.
    if (!file_tuning().beneath_resolution || kernel_beneath() == KernelBeneath::missing) {
        errno = ENOSYS;
        return -1;
    }
    return open_resolved_beneath(root, relative_path, flags | O_CLOEXEC, 0,
                                 RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV);
}

}  // namespace platform::host
