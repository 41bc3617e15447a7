// The host file layer's tuning, which tests change to reach block boundaries with small files and
// to take the paths that other kernels and file systems would take.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos.h"

namespace platform::host {

// How the space of gathered bytes is made sure of before a DOS write is told it succeeded: by the
// volume's free space (a budget while it is well above a margin, else exact reservations), always
// by an exact reservation of the blocks before they are gathered (fallocate), or always by the
// budget. Tests choose the last two to reach both ways on any file system.
enum class SpaceAccounting : std::uint8_t { by_volume, exact, budget };

struct FileTuning {
    // Bytes read ahead or gathered for writing per disk file handle, in one host call. A member
    // of up to a block goes out in one write: on xfs a second write that extends a file just cut
    // makes the file system preallocate past its end, which the close then gives back at a cost
    // (a member of 210 KB over an old one took five times the floor in blocks of 128 KiB).
    std::size_t block_bytes = 1024 * 1024;
    // The blocks of all handles together stay below this; a handle that finds no room left goes
    // straight to the file.
    std::size_t buffer_budget_bytes = 4 * 1024 * 1024;
    // Whether writes are gathered at all (they are never gathered where the space they need cannot
    // be made sure of).
    bool gather_writes = true;
    // Whether paths are opened with the kernel's beneath-the-root resolution (openat2), which
    // follows symbolic links inside the drive; without it no symbolic link is followed.
    bool beneath_resolution = true;
    SpaceAccounting space_accounting = SpaceAccounting::by_volume;
    // The budget grants this much of a volume's free space per look at it (fstatvfs) ...
    std::uint64_t budget_step_bytes = 8 * 1024 * 1024;
    // ... while the free space stays above this margin plus one step; within it, space is
    // reserved exactly. The margin is what other writers may take between two looks.
    std::uint64_t budget_margin_bytes = 64 * 1024 * 1024;
    // Whether the directory index watches directories for changes where their file system lets a
    // watch see every change; without, it trusts a listing by the directory's change time only.
    bool directory_watches = true;
};

// The space accounting that the environment variable DOS_HOST_SPACE chooses ("exact" or
// "budget"; anything else: by the volume), so that tests of the real programs reach both ways.
SpaceAccounting space_accounting_from_environment();

// The tuning in force; changes apply to handles opened afterwards.
FileTuning& file_tuning();

// Whether a folder is held for the members that go to it (host_file_state.h), for tests that
// must know the hold is what they try to fool.
bool holds_a_folder();

// How many directory watches the host holds (listings and the held folder's way share one watch
// a directory), for tests that compare them with the kernel's.
std::size_t directory_watch_count();

// The size of the process's handle table: handles 0 to 254, as many as DOS's largest.
constexpr Handle handle_limit = 255;

}  // namespace platform::host
