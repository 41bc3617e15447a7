/*
 * Groups errno values under a few DOS codes in one stateless switch, so many host causes share one
 * answer.
 */
#include "files/host_error_table.h"

#include <cerrno>
#include <cstdint>
#include <optional>

#include "platform/dos.h"

namespace platform::host {

std::optional<std::uint16_t> plain_dos_error(int error) {
    switch (error) {
        case ENOENT:
            return dos_error::file_not_found;
        case ENOTDIR:
        case ENAMETOOLONG:
            return dos_error::path_not_found;
        case EMFILE:
        case ENFILE:
        case ENOMEM:
            return dos_error::too_many_open_files;
        case EACCES:
        case EPERM:
        case EISDIR:
        // An open with O_NOFOLLOW fails so on a symbolic link, which thus counts as refused, not
        // missing.
        case ELOOP:
        case EXDEV:
        case ETXTBSY:
        case EBUSY:
        case EEXIST:
            return dos_error::access_denied;
        case EBADF:
            return dos_error::invalid_handle;
        default:
            // ENOSPC, for example, ends here: callers must test for a value first.
            return std::nullopt;
    }
}

}  // namespace platform::host
