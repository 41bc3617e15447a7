// Opening a path beneath a drive's directory, never out of it: with the kernel's own resolution
// where it has openat2, else a component at a time without following a link.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace platform::host {

// Which symbolic links a path may pass: reading follows those that stay inside the drive's
// directory; a file reached for writing passes none, as DOS knows no links.
enum class Links : std::uint8_t { inside_drive, none };

// Opens a path beneath the drive's directory with open(2) flags; with Links::inside_drive a
// symbolic link may lead anywhere inside the drive's directory but never out of it (EXDEV or
// ELOOP then), with Links::none a link on the way gives ELOOP (and a link as the last component
// opened with O_PATH | O_NOFOLLOW is the link itself). Returns the descriptor, or -1 with errno
// set.
int open_beneath(int root, const std::string& relative_path, int flags, mode_t mode = 0,
                 Links links = Links::inside_drive);

// Opens a path beneath the drive's directory as open_beneath does with Links::none, but without
// crossing a mount on the way (EXDEV then); ENOSYS where the kernel has no openat2.
int open_beneath_on_one_mount(int root, const std::string& relative_path, int flags);

}  // namespace platform::host
