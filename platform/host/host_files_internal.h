// The host file layer's tuning, which tests change to reach block boundaries with small files and
// to take the paths that other kernels and file systems would take.
#pragma once

#include <cstddef>

#include "platform/dos.h"

namespace platform::host {

// How the space that a closed file holds reserved past its end is given back: on a thread beside
// the program, at the close itself, or only once it is needed (a lack of space, an open of the
// same file, the end of the program), which lets tests see the files that wait.
enum class SpaceRelease : std::uint8_t { on_thread, at_once, when_needed };

struct FileTuning {
    // Bytes read ahead or gathered for writing per disk file handle, in one host call.
    std::size_t block_bytes = 128 * 1024;
    // The blocks of all handles together stay below this; a handle that finds no room left goes
    // straight to the file.
    std::size_t buffer_budget_bytes = 4 * 1024 * 1024;
    // Whether writes are gathered at all (they are never gathered where space cannot be reserved).
    bool gather_writes = true;
    // Whether paths are opened with the kernel's beneath-the-root resolution (openat2), which
    // follows symbolic links inside the drive; without it no symbolic link is followed.
    bool beneath_resolution = true;
    SpaceRelease space_release = SpaceRelease::on_thread;
};

// The tuning in force; changes apply to handles opened afterwards.
FileTuning& file_tuning();

// Forgets what one call of the file layer leaves for the next: the descriptor of a created file
// kept for the open that most often follows its close, and the look-up of a name an open found
// missing, kept for the create that most often follows. Every call of the file layer but those
// two, and every wait for a key, does it first.
void drop_carried_state();

// The size of the process's handle table: handles 0 to 254, as many as DOS's largest.
constexpr Handle handle_limit = 255;

}  // namespace platform::host
