// The walk of a DOS path through the host directories beneath a drive's directory, component by
// component, with case-insensitive matching of every name: what the look-up as stored
// (host_paths.h) leaves, a path with ".." on the way or a component spelled on the host in other
// case than DOS stores it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos_paths.h"
#include "files/host_file_state.h"

namespace platform::host {

// A host path beneath a directory: the name alone beneath the drive's directory itself (empty).
std::string joined_host_path(const std::string& directory, std::string_view name);

// A directory on the way that cannot be entered is a path not found, unless the host has no
// descriptor (or no memory) left for it.
std::uint16_t error_entering_directory(int error);

// The path beneath the drive's directory from a directory reached on the way (host names): the
// rest of the walk from its step from, and the entry, in DOS's stored spelling.
std::string rest_of_walk(std::string path, const DosPathWalk& walk, std::size_t from);

// What the walk reached or tried, for the host's note (UsedHostPath): the path beneath the drive's
// directory, and the host error that stopped the walk short (0 when it reached the entry's
// place, ENOENT there when the entry is missing).
struct WalkReach {
    std::string relative_path;
    int error = 0;
};

// Follows the walk from resolved.root, the drive's directory, and settles what the path names in
// resolved: DOS's walk rules mapped onto the host directories, every name matched whatever its
// case. stored_missing: the path spelled as DOS stores it is known to name nothing, so that
// spelling of the last name is not looked at again while every directory on the way is found in
// its stored spelling. A create looks only for other spellings of the last name first: the
// create itself (O_EXCL) finds out that the name exists in its own.
WalkReach walk_host_path(ResolvedHostPath& resolved, const DosPathWalk& walk, PathUse use, bool stored_missing);

}  // namespace platform::host
