#include "files/host_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "dos_paths.h"
#include "files/host_directory_index.h"
#include "files/host_error_table.h"
#include "files/host_file_state.h"
#include "files/host_files_internal.h"
#include "files/host_open_beneath.h"
#include "files/host_path_walk.h"
#include "platform/dos.h"

namespace platform::host {

namespace {

// The stored spellings of a plain path, joined as host paths (PathPlan).
void plan_stored_spelling(PathPlan& plan) {
    plan.stored_directory_path.clear();
    plan.stored_relative_path.clear();
    if (!plan.plain) {
        return;
    }
    for (const WalkStep& step : plan.walk.steps) {
        if (!plan.stored_directory_path.empty()) {
            plan.stored_directory_path += '/';
        }
        plan.stored_directory_path += step.name;
    }
    plan.stored_relative_path = plan.stored_directory_path;
    if (!plan.stored_relative_path.empty()) {
        plan.stored_relative_path += '/';
    }
    plan.stored_relative_path += plan.walk.name;
}

// The common case in one look-up: every component names an existing host entry spelled exactly as
// DOS stores it. Found gives that entry's path beneath the root; missing says that the path so
// spelled names nothing, which spares the walk looking the last name up once more; unsuited is
// a path that needs the walk component by component (".." on the way, a last name that is no
// entry's).
enum class Spelled : std::uint8_t { found, missing, unsuited };

struct SpelledPath {
    Spelled outcome = Spelled::unsuited;
    std::string relative_path;
};

SpelledPath path_spelled_as_stored(int root, const PathPlan& plan) {
    if (!plan.plain) {
        return {};
    }
    // A symbolic link on the way is followed here, but only for the look-up: the entry itself is
    // always opened beneath the root.
    struct stat state {};
    if (fstatat(root, plan.stored_relative_path.c_str(), &state, AT_SYMLINK_NOFOLLOW) != 0) {
        return {errno == ENOENT ? Spelled::missing : Spelled::unsuited, {}};
    }
    return {Spelled::found, plan.stored_relative_path};
}

// Records the host path that a look-up reached or tried (UsedHostPath), for the host's note.
void record_used_path(std::string_view dos_path, std::uint8_t drive, const std::string& relative_path, int error) {
    UsedHostPath& used = host_file_state().last_used;
    used.dos_path.assign(dos_path);
    used.drive = drive;
    used.relative_path.assign(relative_path);
    used.error = error;
}

}  // namespace

// A program most often names one path several times in a row (an open that finds it missing, the
// create, the open of the new file), and the next member in the same folder: the kept plan, and
// its strings, serve both (host_paths.h).
const PathPlan& plan_path(std::string_view dos_path) {
    HostFileState& state = host_file_state();
    PathPlan& last = state.last_plan;
    if (state.plan_kept && last.dos_path == dos_path) {
        return last;
    }
    // Not kept while it is being remade, so that a plan left half made is never taken. The next
    // member in the same folder has the same way: only its last name is planned.
    const std::size_t way = way_length(dos_path);
    const bool same_way = state.plan_kept && last.plain && way_length(last.dos_path) == way &&
                          std::string_view(last.dos_path).substr(0, way) == dos_path.substr(0, way);
    state.plan_kept = false;
    if (same_way) {
        replan_last_name(last, dos_path);
    } else {
        static_cast<DosPathPlan&>(last) = plan_dos_path(dos_path, current_drive);
    }
    last.dos_path.assign(dos_path);
    plan_stored_spelling(last);
    state.plan_kept = true;
    return last;
}

int drive_directory(std::uint8_t drive) {
    // Opening the drive's directory anew for every path would cost two host calls a path; the
    // variable is read every time, so a drive mapped elsewhere is opened again. A drive whose
    // directory is kept stays on that directory even when it is moved or replaced on the host.
    std::array<OpenDrive, 26>& drives = host_file_state().drives;
    if (drive >= drives.size()) {
        errno = ENOENT;
        return -1;
    }
    const char variable[] = {'D', 'O', 'S', '_', 'D', 'R', 'I', 'V', 'E', '_', static_cast<char>('A' + drive),
                             '\0'};
    const char* directory = std::getenv(variable);
    OpenDrive& open_drive = drives[drive];
    if (directory == nullptr || *directory == '\0') {
        directory = ".";
        open_drive.named.clear();
    } else if (open_drive.named != directory) {
        open_drive.named = directory;
    }
    if (!open_drive.fd.valid() || open_drive.directory != directory) {
        // The held folder lies beneath a drive's directory, named by its descriptor.
        if (open_drive.fd.valid()) {
            forget_folders_beneath(open_drive.fd.get());
        }
        open_drive.fd = UniqueFd(open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // A relative name (the working directory, when no variable is set) is not kept: the
        // same name means another directory once the working directory changes.
        open_drive.directory = open_drive.fd.valid() && directory[0] == '/' ? directory : "";
    }
    return open_drive.fd.get();
}

ResolvedHostPath resolve_dos_path(std::string_view path, PathUse use, StoredSpelling stored) {
    const PathPlan& plan = plan_path(path);
    ResolvedHostPath resolved;
    resolved.drive = plan.drive;
    resolved.root = drive_directory(resolved.drive);
    if (resolved.root < 0) {
        const int error = errno;
        record_used_path(path, resolved.drive, plan.walk.refused ? "" : rest_of_walk({}, plan.walk, 0), error);
        // A drive without a directory is a bad path; only a lack of descriptors is an error.
        if (error_entering_directory(error) == dos_error::too_many_open_files) {
            resolved.error = dos_error::too_many_open_files;
        }
        return resolved;
    }
    if (plan.walk.refused) {
        return resolved;  // DOS refuses the path before the host is asked: no host path to name
    }
    // The look-up as stored, unless the caller has made it: a create goes straight to the walk,
    // since a program creates a file that it has just failed to open.
    SpelledPath spelled;
    if (stored != StoredSpelling::unknown) {
        spelled.outcome = plan.plain ? Spelled::missing : Spelled::unsuited;
    } else if (use == PathUse::open) {
        spelled = path_spelled_as_stored(resolved.root, plan);
    }
    if (spelled.outcome == Spelled::found) {
        resolved.target = PathTarget::file;
        resolved.relative_path = std::move(spelled.relative_path);
        record_used_path(path, resolved.drive, resolved.relative_path, 0);
        return resolved;
    }
    const WalkReach reach = walk_host_path(resolved, plan.walk, use, spelled.outcome == Spelled::missing);
    record_used_path(path, resolved.drive, reach.relative_path, reach.error);
    return resolved;
}

namespace {

// A plain path on its drive, before anything is looked at: its plan and the drive's directory;
// nothing for a path that is not plain or a drive without a directory.
std::optional<ResolvedHostPath> start_plain_path(std::string_view path, const PathPlan*& plan) {
    plan = &plan_path(path);
    if (!plan->plain) {
        return std::nullopt;
    }
    ResolvedHostPath resolved;
    resolved.drive = plan->drive;
    resolved.root = drive_directory(resolved.drive);
    if (resolved.root < 0) {
        return std::nullopt;
    }
    return resolved;
}

}  // namespace

std::optional<ResolvedHostPath> resolve_in_held_folder(std::string_view path) {
    const PathPlan* plan_kept = nullptr;
    std::optional<ResolvedHostPath> start = start_plain_path(path, plan_kept);
    const std::optional<struct stat> held =
        start ? held_folder_state(start->root, plan_kept->stored_directory_path) : std::nullopt;
    if (!held) {
        return std::nullopt;
    }
    const PathPlan& plan = *plan_kept;
    ResolvedHostPath& resolved = *start;
    resolved.directory_path = plan.stored_directory_path;
    const std::optional<std::string> host_name =
        find_other_spelling(resolved.root, resolved.directory_path, plan.walk.name, &*held, true);
    resolved.target = host_name ? PathTarget::file : PathTarget::missing;
    resolved.relative_path = joined_host_path(resolved.directory_path, host_name.value_or(plan.walk.name));
    record_used_path(path, resolved.drive, resolved.relative_path, host_name ? 0 : ENOENT);
    return start;
}

std::optional<ResolvedHostPath> resolve_as_stored(std::string_view path) {
    const PathPlan* plan = nullptr;
    std::optional<ResolvedHostPath> resolved = start_plain_path(path, plan);
    if (!resolved) {
        return std::nullopt;
    }
    resolved->target = PathTarget::file;
    resolved->directory_path = plan->stored_directory_path;
    resolved->relative_path = plan->stored_relative_path;
    record_used_path(path, resolved->drive, resolved->relative_path, 0);
    return resolved;
}

void hold_folder_of(const ResolvedHostPath& resolved) {
    // Only a drive whose directory is kept for the run (drive_directory) can have a folder held
    // beneath it.
    if (resolved.stored_way && resolved.root >= 0 && !host_file_state().drives[resolved.drive].directory.empty()) {
        hold_folder(resolved.root, resolved.directory_path);
    }
}

}  // namespace platform::host
