/*
 * Turns the text of a DOS path into a list of enter and leave steps and a verdict on the last
 * component, without asking a disk anything. plan_dos_path splits the path with parse_dos_path,
 * passes the parts to plan_dos_walk and marks whether the result is plain. A depth counter runs
 * beside the steps, so that ".." is checked against the root. replan_last_name keeps the steps of
 * a plain plan and settles a new last component on top of them.
 */
#include "dos_paths.h"

#include <algorithm>

#include "platform/dos.h"

namespace platform {
namespace {

bool is_separator(char byte) { return byte == '\\' || byte == '/'; }

bool is_letter(char byte) {
    const char upper = upper_case(byte);
    return upper >= 'A' && upper <= 'Z';
}

// Adds the step for one directory component; false when DOS refuses the component.
bool add_directory_step(DosPathWalk& walk, std::string_view component, std::size_t& depth) {
    if (component.empty() || component == ".") {
        return true;
    }
    if (component == "..") {
        if (depth == 0) {
            return false;
        }
        // The earlier enter step stays in the list: "A\..\B" gives enter A, leave, then the name
        // B, so the machine can still find A missing.
        --depth;
        walk.steps.push_back({WalkStep::Kind::leave, {}});
        return true;
    }
    // A device is known in every directory, so no directory can bear its name.
    const std::optional<std::string> stored = stored_component_name(component);
    if (!stored || device_named(component) != DosDevice::none) {
        return false;
    }
    ++depth;
    walk.steps.push_back({WalkStep::Kind::enter, *stored});
    return true;
}

void settle_last_name(DosPathWalk& walk, std::string_view last, std::size_t depth) {
    if (last.empty()) {
        walk.last = LastName::none;
        return;
    }
    if (last == "." || last == "..") {
        walk.last = LastName::itself;
        // "." adds no step and is accepted; ".." at depth 0 is refused while last still reads
        // itself, so refused has to be looked at first.
        walk.refused = !add_directory_step(walk, last, depth);
        return;
    }
    // Devices come before stored names because device_named ignores whatever follows the dot: a
    // device's name with an extension could also be stored, and would otherwise pass for an entry.
    walk.device = device_named(last);
    if (walk.device != DosDevice::none) {
        walk.last = LastName::device;
        return;
    }
    const std::optional<std::string> stored = stored_component_name(last);
    walk.last = stored ? LastName::entry : LastName::bad_name;
    walk.name = stored ? *stored : upper_cased(last);
}

}  // namespace

std::optional<PathTarget> target_of_last_name(LastName last) {
    switch (last) {
        case LastName::none:
            return PathTarget::no_name;
        case LastName::itself:
            return PathTarget::directory;
        case LastName::device:
            return PathTarget::device;
        case LastName::bad_name:
            return PathTarget::bad_name;
        case LastName::entry:
            break;
    }
    return std::nullopt;
}

std::uint16_t refusal_of_path(PathTarget target, PathUse use) {
    switch (target) {
        case PathTarget::bad_path:
        case PathTarget::no_name:
            return dos_error::path_not_found;
        case PathTarget::bad_name:
            return use == PathUse::open ? dos_error::file_not_found : dos_error::path_not_found;
        case PathTarget::missing:
            return use == PathUse::open ? dos_error::file_not_found : 0;
        case PathTarget::directory:
            return dos_error::access_denied;
        case PathTarget::device:
        case PathTarget::file:
            break;
    }
    return 0;
}

// For example, "c:\games\a.txt" gives drive 'C', from_root, directories "games\" and last "a.txt";
// "c:" alone leaves both views empty. The views point into the caller's text, which must outlive
// them.
DosPathParts parse_dos_path(std::string_view path) {
    DosPathParts parts;
    if (path.size() >= 2 && path[1] == ':' && is_letter(path[0])) {
        parts.drive = upper_case(path[0]);
        path.remove_prefix(2);
    }
    if (!path.empty() && is_separator(path.front())) {
        parts.from_root = true;
        path.remove_prefix(1);
    }
    std::size_t last_start = path.size();
    while (last_start > 0 && !is_separator(path[last_start - 1])) {
        --last_start;
    }
    parts.directories = path.substr(0, last_start);
    parts.last = path.substr(last_start);
    return parts;
}

DosPathWalk plan_dos_walk(const DosPathParts& parts, std::size_t depth) {
    DosPathWalk walk;
    // Every component on the way is followed by its separator.
    std::string_view way = parts.directories;
    while (!way.empty()) {
        std::size_t end = 0;
        // Needs no end check because parse_dos_path cuts directories just after a separator; parts
        // built in another way must keep to that.
        while (!is_separator(way[end])) {
            ++end;
        }
        if (!add_directory_step(walk, way.substr(0, end), depth)) {
            walk.refused = true;
            return walk;
        }
        way.remove_prefix(end + 1);
    }
    settle_last_name(walk, parts.last, depth);
    return walk;
}

namespace {

// One leave step is enough to make a path not plain: "A\..\B" has two steps but ends at depth 0,
// and replan_last_name takes the step count for the depth.
bool is_plain(const DosPathWalk& walk) {
    return !walk.refused && walk.last == LastName::entry &&
           std::all_of(walk.steps.begin(), walk.steps.end(),
                       [](const WalkStep& step) { return step.kind == WalkStep::Kind::enter; });
}

}  // namespace

DosPathPlan plan_dos_path(std::string_view path, std::uint8_t current_drive) {
    const DosPathParts parts = parse_dos_path(path);
    DosPathPlan plan;
    plan.drive = parts.drive ? static_cast<std::uint8_t>(*parts.drive - 'A') : current_drive;
    plan.walk = plan_dos_walk(parts, 0);
    plan.plain = is_plain(plan.walk);
    return plan;
}

// For "C:\GAMES\A.TXT" this is 14 - 5 = 9.
std::size_t way_length(std::string_view path) {
    const DosPathParts parts = parse_dos_path(path);
    return path.size() - parts.last.size();
}

void replan_last_name(DosPathPlan& plan, std::string_view path) {
    // A plain plan's steps are the way's alone, every one a directory entered.
    const std::size_t depth = plan.walk.steps.size();
    // settle_last_name leaves these two alone for an empty last component, "." or "..", so old
    // values would linger. The refused flag is already false in a plain plan.
    plan.walk.device = DosDevice::none;
    plan.walk.name.clear();
    settle_last_name(plan.walk, parse_dos_path(path).last, depth);
    plan.plain = is_plain(plan.walk);
}

}  // namespace platform
