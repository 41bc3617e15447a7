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

// How a DOS path is found, in three parts: its plan (plan_dos_path, kept for the last path),
// which asks the host nothing; the look-up as stored, one look at the path spelled as DOS stores
// it, which finds most entries; and the walk (host_path_walk.h), component by component, for the
// rest. The open that found a name missing decides after its answer whether to hold the folder
// (hold_folder_of); no look-up holds one.

// The plan of a DOS path (plan_dos_path) with its stored spellings, kept for the next look-up:
// the same path again takes it as it is, a path of the same way (the next member in the same
// folder) plans its last name alone. The plan returned is the host's own, valid until the next
// plan.
const PathPlan& plan_path(std::string_view dos_path);

// Follows a DOS path to its entry, with DOS's walk rules (dos_paths.h) mapped onto the host
// directories: a drive without a directory is a bad path. Error 4 when the host has no
// descriptor left. The look-up as stored comes first for an open, unless stored says what the
// caller found of it already (open_as_stored); a create goes straight to the walk, which gives a
// last name that the directory's listing knows in no other spelling as missing without looking
// its own spelling up: the create, which never replaces an entry (O_EXCL), finds out that it
// exists. The target is then missing although the entry may exist.
ResolvedHostPath resolve_dos_path(std::string_view path, PathUse use = PathUse::open,
                                  StoredSpelling stored = StoredSpelling::unknown);

// The look-up of the last name of a plain path in the held folder (HeldFolder), when the path
// spelled as stored names nothing beneath it and the open that found so crossed no mount: the
// hold's watches then stand for the look at every directory on the way, and the directory index
// answers for the last name. Nothing when the folder is no longer held.
std::optional<ResolvedHostPath> resolve_in_held_folder(std::string_view path);

// The path as resolve_dos_path would give it if every component named an entry spelled as DOS
// stores it, without asking the host: nothing for a path with other than plain directories on
// the way and an entry at the end. The caller confirms the entry by opening it.
std::optional<ResolvedHostPath> resolve_as_stored(std::string_view path);

// Holds the folder of a path that an open has answered, when the walk found every directory on
// its way in the spelling DOS stores and the last name missing in that spelling: most often where
// the next members go. Only a drive whose directory is kept for the run has a folder held.
void hold_folder_of(const ResolvedHostPath& resolved);

}  // namespace platform::host
