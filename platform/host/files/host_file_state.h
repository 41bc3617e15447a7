// The host's per-run state of its DOS services, in one record with one owner, and the gate that
// every host service passes first. What one call leaves for the next (a created file kept for
// the open that follows its close, the look-up of a name an open found missing) is settled at
// the gate, so no service can forget to drop it; the caches (the last path's plan, the directory
// index, the drive map) live here too, so that a test can reset all of it at once.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos_paths.h"
#include "host_system_calls.h"
#include "files/host_space_budget.h"

namespace platform::host {

// What the look-up as stored (open_as_stored) found of a path spelled as DOS stores it.
enum class StoredSpelling : std::uint8_t {
    unknown,
    missing,               // it names nothing
    missing_beneath_hold,  // it names nothing, and its open could not cross a mount on the way
};

// What a DOS path names on the host.
struct ResolvedHostPath {
    // file: an existing entry, whose type is settled when it is opened; directory: "." or ".."
    // at the end.
    PathTarget target = PathTarget::bad_path;
    std::uint16_t error = 0;             // a DOS error the host met on the way (no descriptor left)
    std::uint8_t drive = 2;              // 0 for A
    int root = -1;                       // the drive's directory, kept open by drive_directory
    std::string directory_path;          // the directory that holds the entry, beneath the drive's directory
    std::string relative_path;           // the entry beneath the drive's directory, host names
    DosDevice device = DosDevice::none;  // for a device: which of DOS's character devices
    // Every directory on the way was found spelled as DOS stores it, where that spelling of the
    // last name names nothing: the folder that the open may hold (hold_folder_of).
    bool stored_way = false;
};

// The drive DOS uses when a path names none, and whose current directory is the root like every
// other drive's.
constexpr std::uint8_t current_drive = 2;

// A file that a create made and whose handle was then closed with nothing written. DOS programs
// make a file that they mean to open by creating it, closing the new handle at once and opening
// the name again; the descriptor (and the sharing lock it holds, as record locks go with a close
// only) is kept for that open, which takes it over when its name still names the very same file.
// The gate closes it at any other call, so the file is held no longer than from the close to the
// next call.
struct KeptCreation {
    UniqueFd fd;
    dev_t device = 0;
    ino_t inode = 0;
    std::string entry;
    bool exclusive = false;  // its create took the exclusive lock
};

// The look-up of a name that an open has just found missing, kept for the create of the same
// name that most often follows it (a program creates the file it failed to open): that create
// takes the look-up over instead of walking the path again. The gate forgets it at any other
// call, so it is taken over only by the very next call.
struct MissingName {
    std::string dos_path;
    ResolvedHostPath resolved;
};

// The plan of a DOS path (plan_dos_path) as the host keeps it, with where the entry would lie if
// every component were spelled on the host as DOS stores it: the two paths hold those spellings
// for a plain path, and are empty otherwise.
struct PathPlan : DosPathPlan {
    std::string dos_path;
    std::string stored_directory_path;  // the directories on the way, beneath the drive's directory
    std::string stored_relative_path;   // the entry beneath the drive's directory
};

// The listing of one directory, kept as far as case-insensitive matching needs it: only the
// entries whose host name is a DOS name in other than upper case, since an entry spelled as DOS
// stores it is found by looking its name up directly.
struct DirectoryListing {
    dev_t device = 0;
    ino_t inode = 0;
    int watch = -1;        // the watch that reports the directory's changes, or -1
    timespec changed{};    // without a watch: the directory's change time when it was read
    timespec confirmed{};  // the kernel's change clock just before it was read
    std::vector<std::pair<std::string, std::string>> names;  // DOS name, host name; sorted
};

// The folder that the last open of a missing name for writing looked into, held open and proved
// to be what its path names beneath the drive's directory by watches instead of a stat per call
// (host_directory_index.cpp). Each directory on the way, the drive's directory first, is watched
// for changes of the next component's name; the hold was made after every watch was set, by one
// open of the whole path beneath the drive without links and without crossing a mount. While no
// watch has reported a change of a name on the way, the path names the held folder; a mount made
// on the way since is the one change no watch reports, and the open that relies on the hold
// refuses to cross one (RESOLVE_NO_XDEV), so it is caught there.
struct HeldFolder {
    UniqueFd fd;                 // O_PATH: keeps the directory, and so its inode number, alive
    int root = -1;               // the drive's directory (kept by the drive map) it lies beneath
    std::string directory_path;  // its path beneath root, every component spelled as DOS stores it
    struct stat state {};        // the folder as the hold found it
    // For each directory on the way from root: its watch and the name of the next component.
    std::vector<std::pair<int, std::string>> chain;
    // The path that could not be held (a file system without watches, a mount on the way), so
    // that the hold is not tried again for every member.
    int refused_root = -1;
    std::string refused_path;
    // The folder of the last missing name that was not held: a folder is held when it comes a
    // second time in a row, so that members written round-robin into several folders do not
    // pay for a hold each.
    int candidate_root = -1;
    std::string candidate_path;
};

// The kept listings of every directory looked into (host_directory_index.cpp), the descriptor
// whose watches report their changes, and the held folder, whose watches are on that descriptor.
// A directory has one watch however many hold it (a listing, each step of the held folder's
// way); the watches' holders are counted, and the last one to let a watch go removes it.
struct DirectoryIndex {
    UniqueFd watches;
    std::vector<std::pair<int, int>> watch_holders;  // watch, how many hold it
    std::vector<DirectoryListing> listings;
    HeldFolder held;
};

// A drive's directory as the drive map keeps it open.
struct OpenDrive {
    std::string directory;
    UniqueFd fd;
    std::string named;  // what the drive's variable named at its last use, empty when it was unset
};

// The host path that the file services last reached or tried for a DOS path, as the host's note
// names it: the drive and the path beneath its directory, in host names as far as the look-up
// found them and in DOS's stored spelling beyond. error: why the look-up stopped short (a missing
// directory on the way), 0 when it reached the entry's place.
struct UsedHostPath {
    std::string dos_path;
    std::uint8_t drive = current_drive;
    std::string relative_path;
    int error = 0;
};

struct HostFileState {
    // Left by one call for the next; settled at the gate.
    KeptCreation kept_creation;
    std::optional<MissingName> missing_name;
    // The plan of the last path (see plan_path): valid while plan_kept.
    PathPlan last_plan;
    bool plan_kept = false;
    DirectoryIndex directories;
    std::array<OpenDrive, 26> drives;
    // The process's descriptor directory in /proc, through which a file settled by its O_PATH
    // descriptor is opened (-1 without /proc).
    UniqueFd descriptors;
    bool descriptors_looked_for = false;
    // The space budget of the volumes written to.
    SpaceBudget space_budget;
    // The host path of the last DOS path looked up (see UsedHostPath).
    UsedHostPath last_used;
};

// The file state of the host machine (host_machine.h), its one owner.
HostFileState& host_file_state();

// Whether the kernel resolves a path beneath a directory (openat2); learnt from the first call.
enum class KernelBeneath : std::uint8_t { unknown, available, missing };

// What the host machine has learnt of the kernel's openat2.
KernelBeneath& kernel_beneath();
// Where the file services reached or tried a DOS path: the drive's directory as its variable
// named it (empty: the working directory), and the rest as UsedHostPath gives it.
struct HostPlace {
    std::uint8_t drive = current_drive;
    std::string drive_directory;
    std::string relative_path;
    int error = 0;
};

// The host place of a DOS path as the file services used it last: the path last looked up, or
// the file still open by that path; nothing when they never used it.
std::optional<HostPlace> host_place_used(std::string_view dos_path);

// Which call passes the gate: one that may take over what the previous call left.
enum class NextCall : std::uint8_t {
    open,    // may take over a kept creation of the name it opens
    create,  // may take over the look-up kept for the name it creates
    other,
};

// Closes a kept creation and forgets a kept look-up that this call cannot take over.
void settle_carried_state(HostFileState& state, NextCall call);

// Whether the previous call left something for the next one to settle.
inline bool carried_state_waits(const HostFileState& state) {
    return state.kept_creation.fd.valid() || state.missing_name.has_value();
}

// The gate at the top of every host service: settles what the previous call left. Most calls
// find nothing left, which costs two tests where the gate is made part of the service.
[[gnu::always_inline]] inline void settle_previous_call(NextCall call = NextCall::other) {
    HostFileState& state = host_file_state();
    if (carried_state_waits(state)) [[unlikely]] {
        settle_carried_state(state, call);
    }
}

}  // namespace platform::host
