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
#include "platform/dos.h"

namespace platform::host {

namespace {

std::string joined(const std::string& directory, std::string_view name) {
    if (directory.empty()) {
        return std::string(name);
    }
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    path += directory;
    path += '/';
    path += name;
    return path;
}

// The host name of the entry that DOS knows as dos_name in the directory, if there is one: the
// name itself first, another spelling of it only when that is missing.
std::optional<std::string> find_entry(int root, const std::string& directory_path, const std::string& dos_name,
                                      const struct stat* known_state) {
    struct stat state {};
    if (fstatat(root, joined(directory_path, dos_name).c_str(), &state, AT_SYMLINK_NOFOLLOW) == 0) {
        return dos_name;
    }
    return find_other_spelling(root, directory_path, dos_name, known_state);
}

// A directory on the way that cannot be entered is a path not found, unless the host has no
// descriptor (or no memory) left for it.
std::uint16_t error_opening_directory(int error) {
    return plain_dos_error(error) == dos_error::too_many_open_files ? dos_error::too_many_open_files
                                                                    : dos_error::path_not_found;
}

void plan_stored_spelling(PathPlan& plan) {
    plan.plain = !plan.walk.refused && plan.walk.last == LastName::entry &&
                 std::all_of(plan.walk.steps.begin(), plan.walk.steps.end(),
                             [](const WalkStep& step) { return step.kind == WalkStep::Kind::enter; });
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

// The plan of a DOS path. It depends on the path alone, and a program most often names one path
// several times in a row (an open that finds it missing, the create, the open of the new file),
// so the plan of the last path is kept in the host's state, and its strings reused, for the next
// look-up. The plan returned is the state's own, valid until the next plan.
const PathPlan& plan_path(HostFileState& state, std::string_view dos_path) {
    PathPlan& last = state.last_plan;
    if (state.plan_kept && last.dos_path == dos_path) {
        return last;
    }
    // Not kept while it is being remade, so that a plan left half made is never taken.
    state.plan_kept = false;
    const DosPathParts parts = parse_dos_path(dos_path);
    last.dos_path.assign(dos_path);
    last.drive = parts.drive ? static_cast<std::uint8_t>(*parts.drive - 'A') : current_drive;
    // Every drive's current directory is its root, so a relative path starts there as well.
    last.walk = plan_dos_walk(parts, 0);
    plan_stored_spelling(last);
    state.plan_kept = true;
    return last;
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

// The walk through the host directories beneath a drive's directory.
struct HostWalk {
    int root = -1;
    // The directory the walk stands in beneath the root, in host names joined by "/"; empty at
    // the root. No host name holds a "/", so leaving a directory cuts the path at its last one.
    std::string directory_path;
    // The state of the directory the walk stands in, when the last step looked at it.
    std::optional<struct stat> entered_state;
    // While every directory on the way is found by its stored spelling, the walk retraces the
    // look-up of path_spelled_as_stored, so the last name is known to be missing in that spelling.
    bool retracing = false;
    PathUse use = PathUse::open;
    // The steps taken, and the host error that stopped the walk short.
    std::size_t steps_taken = 0;
    int error = 0;
};

void leave_directory(HostWalk& walk) {
    const std::size_t slash = walk.directory_path.rfind('/');
    walk.directory_path.resize(slash == std::string::npos ? 0 : slash);
}

// Looks at a directory on the way without opening it: the entry itself is always opened beneath
// the root, and a directory is only opened to read its listing.
std::uint16_t check_directory(HostWalk& walk) {
    struct stat state {};
    if (fstatat(walk.root, walk.directory_path.c_str(), &state, 0) != 0) {
        walk.error = errno;
        return errno == ENOENT ? dos_error::path_not_found : error_opening_directory(errno);
    }
    walk.error = S_ISDIR(state.st_mode) ? 0 : ENOTDIR;
    return S_ISDIR(state.st_mode) ? 0 : dos_error::path_not_found;
}

// Enters the directory that DOS stores as dos_name. The directory spelled as DOS stores it is
// looked at first: finding nothing there leads to the look-up of other spellings, any other
// refusal ends the walk. A DOS error when there is no such directory.
std::uint16_t enter_directory(HostWalk& walk, const std::string& dos_name) {
    walk.entered_state.reset();
    std::string spelled_path = joined(walk.directory_path, dos_name);
    struct stat state {};
    if (fstatat(walk.root, spelled_path.c_str(), &state, 0) == 0) {
        if (!S_ISDIR(state.st_mode)) {
            walk.error = ENOTDIR;
            return dos_error::path_not_found;
        }
        walk.directory_path = std::move(spelled_path);
        walk.entered_state = state;
        return 0;
    }
    walk.error = errno;
    if (errno != ENOENT) {
        return error_opening_directory(errno);
    }
    walk.retracing = false;
    const std::optional<std::string> host_name = find_other_spelling(walk.root, walk.directory_path, dos_name);
    if (!host_name) {
        return dos_error::path_not_found;
    }
    walk.directory_path = joined(walk.directory_path, *host_name);
    return check_directory(walk);
}

std::uint16_t take_steps(HostWalk& walk, const std::vector<WalkStep>& steps) {
    for (const WalkStep& step : steps) {
        if (step.kind == WalkStep::Kind::leave) {
            walk.entered_state.reset();
            leave_directory(walk);
            continue;
        }
        if (const std::uint16_t error = enter_directory(walk, step.name); error != 0) {
            return error;
        }
        ++walk.steps_taken;
    }
    return 0;
}

// The path beneath the drive's directory from a directory reached on the way: the rest of the
// walk, and the entry, in DOS's stored spelling.
std::string rest_of_walk(std::string path, const DosPathWalk& plan, std::size_t from) {
    for (std::size_t index = from; index < plan.steps.size(); ++index) {
        if (plan.steps[index].kind == WalkStep::Kind::leave) {
            const std::size_t slash = path.rfind('/');
            path.resize(slash == std::string::npos ? 0 : slash);
        } else {
            path = joined(path, plan.steps[index].name);
        }
    }
    return plan.last == LastName::entry ? joined(path, plan.name) : path;
}

// Records the host path that a look-up reached or tried (UsedHostPath), for the host's note.
void record_used_path(std::string_view dos_path, std::uint8_t drive, const std::string& relative_path, int error) {
    UsedHostPath& used = host_file_state().last_used;
    used.dos_path.assign(dos_path);
    used.drive = drive;
    used.relative_path.assign(relative_path);
    used.error = error;
}

// Settles what the last component names in the directory the walk reached.
void find_last_name(ResolvedHostPath& resolved, const HostWalk& walk, const DosPathWalk& plan) {
    resolved.directory_path = walk.directory_path;
    switch (plan.last) {
        case LastName::none:
            resolved.target = PathTarget::no_name;
            return;
        case LastName::itself:
            resolved.target = PathTarget::directory;
            resolved.relative_path = resolved.directory_path.empty() ? "." : resolved.directory_path;
            return;
        case LastName::device:
            resolved.target = PathTarget::device;
            resolved.device = plan.device;
            return;
        case LastName::bad_name:
            resolved.target = PathTarget::bad_name;
            return;
        case LastName::entry:
            break;
    }
    const struct stat* known_state = walk.entered_state ? &*walk.entered_state : nullptr;
    std::optional<std::string> host_name =
        walk.retracing || walk.use == PathUse::create
            ? find_other_spelling(walk.root, resolved.directory_path, plan.name, known_state)
            : find_entry(walk.root, resolved.directory_path, plan.name, known_state);
    // A create that finds another spelling still takes the name in its own spelling first when
    // that exists too, as every other look-up does.
    if (host_name && walk.use == PathUse::create && !walk.retracing) {
        host_name = find_entry(walk.root, resolved.directory_path, plan.name, known_state);
    }
    // An existing entry's type is settled when it is opened, without following it.
    resolved.target = host_name ? PathTarget::file : PathTarget::missing;
    resolved.relative_path = joined(resolved.directory_path, host_name.value_or(plan.name));
}

}  // namespace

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

namespace {

// Whether the drive's directory is kept for the run (drive_directory), so that a folder beneath
// it can be held.
bool drive_kept(std::uint8_t drive) { return !host_file_state().drives[drive].directory.empty(); }

}  // namespace

namespace {

// The look-up of the last name in the held folder, which stands for the look at every directory
// on the way: its watches have reported no change there, and the open that found the name missing
// crossed no mount. False when the folder is no longer held.
bool resolve_beneath_hold(ResolvedHostPath& resolved, std::string_view path, const PathPlan& plan) {
    const std::optional<struct stat> held = held_folder_state(resolved.root, plan.stored_directory_path);
    if (!held) {
        return false;
    }
    resolved.directory_path = plan.stored_directory_path;
    const std::optional<std::string> host_name =
        find_other_spelling(resolved.root, resolved.directory_path, plan.walk.name, &*held, true);
    resolved.target = host_name ? PathTarget::file : PathTarget::missing;
    resolved.relative_path = joined(resolved.directory_path, host_name.value_or(plan.walk.name));
    record_used_path(path, resolved.drive, resolved.relative_path, host_name ? 0 : ENOENT);
    return true;
}

// The walk through the host directories, component by component.
void resolve_by_walk(ResolvedHostPath& resolved, std::string_view path, const PathPlan& plan, PathUse use,
                     StoredSpelling stored, bool retracing) {
    HostWalk walk{.root = resolved.root,
                  .directory_path = {},
                  .entered_state = std::nullopt,
                  .retracing = retracing,
                  .use = use};
    // DOS knows its devices in every directory, but only in one that exists.
    switch (take_steps(walk, plan.walk.steps)) {
        case 0:
            find_last_name(resolved, walk, plan.walk);
            // A folder whose every component is spelled as DOS stores it, in which an open for
            // writing found its name missing, is most often where the next members go.
            if (stored != StoredSpelling::unknown && walk.retracing && !walk.directory_path.empty() &&
                drive_kept(resolved.drive)) {
                hold_folder(resolved.root, walk.directory_path);
            }
            record_used_path(path, resolved.drive,
                             resolved.relative_path.empty() ? walk.directory_path : resolved.relative_path,
                             resolved.target == PathTarget::missing ? ENOENT : 0);
            return;
        case dos_error::too_many_open_files:
            resolved.error = dos_error::too_many_open_files;
            break;
        default:
            break;  // a directory on the way is missing: a bad path
    }
    record_used_path(path, resolved.drive, rest_of_walk(walk.directory_path, plan.walk, walk.steps_taken),
                     walk.error);
}

}  // namespace

ResolvedHostPath resolve_dos_path(std::string_view path, PathUse use, StoredSpelling stored) {
    const bool stored_spelling_missing = stored != StoredSpelling::unknown;
    const PathPlan& plan = plan_path(host_file_state(), path);
    ResolvedHostPath resolved;
    resolved.drive = plan.drive;
    resolved.root = drive_directory(resolved.drive);
    if (resolved.root < 0) {
        const int error = errno;
        record_used_path(path, resolved.drive, plan.walk.refused ? "" : rest_of_walk({}, plan.walk, 0), error);
        // A drive without a directory is a bad path; only a lack of descriptors is an error.
        if (error_opening_directory(error) == dos_error::too_many_open_files) {
            resolved.error = dos_error::too_many_open_files;
        }
        return resolved;
    }
    if (plan.walk.refused) {
        return resolved;  // DOS refuses the path before the host is asked: no host path to name
    }
    // A create goes straight to the walk: the one look-up of the whole path would most often
    // fail, since a program creates a file that it has just failed to open.
    SpelledPath spelled = use == PathUse::create                  ? SpelledPath{}
                          : stored_spelling_missing && plan.plain ? SpelledPath{Spelled::missing, {}}
                                                                  : path_spelled_as_stored(resolved.root, plan);
    if (spelled.outcome == Spelled::found) {
        resolved.target = PathTarget::file;
        resolved.relative_path = std::move(spelled.relative_path);
        record_used_path(path, resolved.drive, resolved.relative_path, 0);
        return resolved;
    }
    if (stored == StoredSpelling::missing_beneath_hold && plan.plain && use == PathUse::open &&
        resolve_beneath_hold(resolved, path, plan)) {
        return resolved;
    }
    resolve_by_walk(resolved, path, plan, use, stored, spelled.outcome == Spelled::missing);
    return resolved;
}

std::optional<ResolvedHostPath> resolve_as_stored(std::string_view path) {
    const PathPlan& plan = plan_path(host_file_state(), path);
    if (!plan.plain) {
        return std::nullopt;
    }
    ResolvedHostPath resolved;
    resolved.drive = plan.drive;
    resolved.root = drive_directory(resolved.drive);
    if (resolved.root < 0) {
        return std::nullopt;
    }
    resolved.target = PathTarget::file;
    resolved.directory_path = plan.stored_directory_path;
    resolved.relative_path = plan.stored_relative_path;
    record_used_path(path, resolved.drive, resolved.relative_path, 0);
    return resolved;
}

}  // namespace platform::host
