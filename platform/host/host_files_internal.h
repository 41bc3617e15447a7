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
    // Whether the directory index watches directories for changes where their file system lets a
    // watch see every change; without, it trusts a listing by the directory's change time only.
    bool directory_watches = true;
    SpaceRelease space_release = SpaceRelease::on_thread;
};

// The tuning in force; changes apply to handles opened afterwards.
FileTuning& file_tuning();

// Puts the host's file services back as they are at the start of a run, for tests: closes every
// file a test left open and forgets everything kept from one call to the next and every cache
// (the drive map, the directory index, the last path's plan).
void reset_host_files();

// The size of the process's handle table: handles 0 to 254, as many as DOS's largest.
constexpr Handle handle_limit = 255;

}  // namespace platform::host
