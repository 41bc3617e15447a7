// How the host finds the entry that a DOS path names: the drive map, DOS's name rules on every
// component, case-insensitive matching of host names and opening beneath the drive's directory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos_paths.h"
#include "files/host_file_state.h"
#include "files/host_open_beneath.h"
#include "host_system_calls.h"
#include "platform/dos_names.h"

namespace platform::host {

// The drive's directory (from DOS_DRIVE_A ... DOS_DRIVE_Z, else the working directory), opened
// for reading; an absolute name is opened once and kept while the variable names it, as DOS keeps
// a drive for the whole run. -1 with errno set when it cannot be opened. The descriptor belongs
// to the drive map and stays valid until the next call for the same drive: callers never close
// it.
int drive_directory(std::uint8_t drive);

// Follows a DOS path to its entry, with DOS's walk rules (dos_paths.h) mapped onto the host
// directories: a drive without a directory is a bad path. Error 4 when the host has no
// descriptor left. For a create, a last name that the directory's listing knows in no other
// spelling is not looked up in its own spelling: it is given as missing, and the create, which
// never replaces an entry (O_EXCL), finds out that it exists. The target is then missing although
// the entry may exist.
// stored: what the caller found of the path spelled as DOS stores it (resolve_as_stored): when it
// names nothing, that spelling is not looked at again; when it names nothing and was opened
// beneath the held folder without crossing a mount, the held folder stands for the look at the
// directory (see HeldFolder).
ResolvedHostPath resolve_dos_path(std::string_view path, PathUse use = PathUse::open,
                                  StoredSpelling stored = StoredSpelling::unknown);

// The path as resolve_dos_path would give it if every component named an entry spelled as DOS
// stores it, without asking the host: nothing for a path with other than plain directories on
// the way and an entry at the end. The caller confirms the entry by opening it.
std::optional<ResolvedHostPath> resolve_as_stored(std::string_view path);

}  // namespace platform::host
