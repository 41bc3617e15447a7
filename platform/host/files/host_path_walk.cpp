#include "files/host_path_walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/host_directory_index.h"
#include "files/host_error_table.h"
#include "platform/dos.h"

namespace platform::host {

std::string joined_host_path(const std::string& directory, std::string_view name) {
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

std::uint16_t error_entering_directory(int error) {
    return plain_dos_error(error) == dos_error::too_many_open_files ? dos_error::too_many_open_files
                                                                    : dos_error::path_not_found;
}

std::string rest_of_walk(std::string path, const DosPathWalk& walk, std::size_t from) {
    for (std::size_t index = from; index < walk.steps.size(); ++index) {
        if (walk.steps[index].kind == WalkStep::Kind::leave) {
            const std::size_t slash = path.rfind('/');
            path.resize(slash == std::string::npos ? 0 : slash);
        } else {
            path = joined_host_path(path, walk.steps[index].name);
        }
    }
    return walk.last == LastName::entry ? joined_host_path(path, walk.name) : path;
}

namespace {

// The host name of the entry that DOS knows as dos_name in the directory, if there is one: the
// name itself first, another spelling of it only when that is missing.
std::optional<std::string> find_entry(int root, const std::string& directory_path, const std::string& dos_name,
                                      const struct stat* known_state) {
    struct stat state {};
    if (fstatat(root, joined_host_path(directory_path, dos_name).c_str(), &state, AT_SYMLINK_NOFOLLOW) == 0) {
        return dos_name;
    }
    return find_other_spelling(root, directory_path, dos_name, known_state);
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
        return errno == ENOENT ? dos_error::path_not_found : error_entering_directory(errno);
    }
    walk.error = S_ISDIR(state.st_mode) ? 0 : ENOTDIR;
    return S_ISDIR(state.st_mode) ? 0 : dos_error::path_not_found;
}

// Enters the directory that DOS stores as dos_name. The directory spelled as DOS stores it is
// looked at first: finding nothing there leads to the look-up of other spellings, any other
// refusal ends the walk. A DOS error when there is no such directory.
std::uint16_t enter_directory(HostWalk& walk, const std::string& dos_name) {
    walk.entered_state.reset();
    std::string spelled_path = joined_host_path(walk.directory_path, dos_name);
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
        return error_entering_directory(errno);
    }
    walk.retracing = false;
    const std::optional<std::string> host_name = find_other_spelling(walk.root, walk.directory_path, dos_name);
    if (!host_name) {
        return dos_error::path_not_found;
    }
    walk.directory_path = joined_host_path(walk.directory_path, *host_name);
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

// Settles what the last component names in the directory the walk reached.
void find_last_name(ResolvedHostPath& resolved, const HostWalk& walk, const DosPathWalk& plan) {
    resolved.directory_path = walk.directory_path;
    if (const std::optional<PathTarget> target = target_of_last_name(plan.last)) {
        resolved.target = *target;
        if (plan.last == LastName::itself) {
            resolved.relative_path = resolved.directory_path.empty() ? "." : resolved.directory_path;
        }
        resolved.device = plan.device;
        return;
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
    resolved.relative_path = joined_host_path(resolved.directory_path, host_name.value_or(plan.name));
}

}  // namespace

WalkReach walk_host_path(ResolvedHostPath& resolved, const DosPathWalk& walk, PathUse use, bool stored_missing) {
    HostWalk host_walk{.root = resolved.root,
                       .directory_path = {},
                       .entered_state = std::nullopt,
                       .retracing = stored_missing,
                       .use = use};
    // DOS knows its devices in every directory, but only in one that exists.
    switch (take_steps(host_walk, walk.steps)) {
        case 0:
            find_last_name(resolved, host_walk, walk);
            resolved.stored_way = host_walk.retracing && !host_walk.directory_path.empty();
            return {resolved.relative_path.empty() ? host_walk.directory_path : resolved.relative_path,
                    resolved.target == PathTarget::missing ? ENOENT : 0};
        case dos_error::too_many_open_files:
            resolved.error = dos_error::too_many_open_files;
            break;
        default:
            break;  // a directory on the way is missing: a bad path
    }
    return {rest_of_walk(host_walk.directory_path, walk, host_walk.steps_taken), host_walk.error};
}

}  // namespace platform::host
