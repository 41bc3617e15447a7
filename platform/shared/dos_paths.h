// DOS's reading of a path, shared by both machines so that they agree: the drive, the walk from
// the root or the current directory with its rules for ".", "..", empty components, devices,
// wildcards and bad names, and what the last component names. Each machine only maps the walk
// onto its own storage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"

namespace platform {

// A DOS path taken apart, before any rule is applied.
struct DosPathParts {
    std::optional<char> drive;     // the drive letter named, in upper case
    bool from_root = false;        // begins with a separator
    std::string_view directories;  // the components before the last one, each with its separator
    std::string_view last;         // empty when the path ends in a separator
};

// Takes a path apart: a letter followed by ":" is the drive; "\" and "/" both separate.
DosPathParts parse_dos_path(std::string_view path);

// One step of the walk through the directories: into the directory of this stored name, or back
// up to the directory that holds the current one.
struct WalkStep {
    enum class Kind : std::uint8_t { enter, leave };
    Kind kind = Kind::enter;
    std::string name;  // the stored name, for enter
};

// What the last component of a path names, once the walk has reached its directory.
enum class LastName : std::uint8_t {
    entry,     // a name DOS can store: a file, a directory or nothing yet
    none,      // the path ends in a separator (or is empty)
    itself,    // "." or "..": the directory the walk ends in
    device,    // one of DOS's character devices, known in every directory
    bad_name,  // no name DOS can store (a wildcard, a forbidden character)
};

// The walk that a path asks for, with its rules applied.
struct DosPathWalk {
    // A component on the way that DOS refuses as a directory: a bad name, a device's name, ".."
    // above the root. The path names nothing then ("path not found").
    bool refused = false;
    std::vector<WalkStep> steps;  // from the root for a path that begins with a separator
    LastName last = LastName::none;
    std::string name;  // the stored last name (entry); the last component upper-cased
                       // as given (bad_name)
    DosDevice device = DosDevice::none;
};

// What a path names once a machine has followed it.
enum class PathTarget : std::uint8_t {
    bad_path,  // no such drive, a directory on the way missing or refused, ".." above the root
    no_name,   // the path ends without a last component (empty, or a separator at its end)
    bad_name,  // the last component is no name DOS can store
    device,
    directory,
    file,
    missing,  // a name DOS can store that is not there, in a directory that is
};

// What a walk that reached its directory names when the last component is no entry's name (a
// separator at the end, "." or "..", a device, a bad name); nothing for an entry, which the
// machine looks up.
std::optional<PathTarget> target_of_last_name(LastName last);

// Which DOS call follows the path: function 3Dh (open) or 3Ch (create).
enum class PathUse : std::uint8_t { open, create };

// The DOS error that the call answers for what the path names; 0 when it goes on to the entry
// (a device or a file, and for a create a missing name too). A bad last name is "file not found"
// to an open and "path not found" to a create.
std::uint16_t refusal_of_path(PathTarget target, PathUse use);

// Applies DOS's walk rules to a path that starts depth directories below the root (0 for a path
// from the root). "." and empty components stay where they are, ".." goes up one, a device's name
// or a name DOS cannot store refuses the path; every directory entered must exist, which the
// machine checks at each step.
DosPathWalk plan_dos_walk(const DosPathParts& parts, std::size_t depth);

// The plan of a path on a machine whose every drive stands at its root (the host and Windows),
// made before the machine is asked anything: it depends on the path alone.
struct DosPathPlan {
    std::uint8_t drive = 2;  // the drive named, or the current one; 0 for A
    DosPathWalk walk;        // from the drive's root, for a relative path as well
    // Only directories entered on the way and an entry at the end: the path names the entry that
    // each of its components, spelled as DOS stores it, names in turn.
    bool plain = false;
};

DosPathPlan plan_dos_path(std::string_view path, std::uint8_t current_drive);

// The length of a path's way: all of it before its last component (the drive and every
// component that a separator ends). Two paths with the same way, byte for byte, have the same
// drive and the same walk up to their last components.
std::size_t way_length(std::string_view path);

// Makes plan, the plan of a plain path, that of path, whose way is the same byte for byte: only the
// last component is settled again, as plan_dos_path would settle it.
void replan_last_name(DosPathPlan& plan, std::string_view path);

}  // namespace platform
