// Control of the simulated drives, files and devices, for tests (files_control.h).
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/sim/files_control.h"
#include "dos_paths.h"
#include "sim_internal.h"

namespace platform::sim {
namespace {

// A path a test names, taken apart into its drive and the stored names of its components.
struct SetupPath {
    // The default never shows in a path that setup_path returns, because that function always
    // assigns the drive.
    char drive = 'C';
    // Ordered from the root down, without the drive or separators. An empty list stands for the
    // root itself, so add_file checks for it before taking the last component as a file name.
    std::vector<std::string> components;
};

// Throws std::logic_error, so a mistake in a test's setup surfaces as an exception and never as a
// DOS status the program under test could handle. Being noreturn, it lets callers use an iterator
// straight after their check.
[[noreturn]] void refuse(std::string_view dos_path, std::string_view why) {
    throw std::logic_error("simulated machine: \"" + std::string(dos_path) + "\": " + std::string(why));
}

// A test's path follows DOS's walk rules, without DOS's look-ups: the directories on the way need
// not exist yet. Whatever DOS would refuse is refused here as the test's own mistake.
SetupPath setup_path(std::string_view dos_path) {
    const SimFiles& files = machine().files;
    const DosPathParts parts = parse_dos_path(dos_path);
    SetupPath path;
    // A path without a drive letter belongs to the current drive, which must itself still be in
    // the drive table to pass the check below.
    path.drive = parts.drive.value_or(files.current_drive);
    const auto drive = files.drives.find(path.drive);
    if (drive == files.drives.end()) {
        refuse(dos_path, "no such drive");
    }
    // A relative path starts from the current directory of the path's own drive, which need not be
    // the current drive. With D: in BATCH\SUB, "D:..\X.BAT" starts as BATCH, SUB; leaving one
    // level gives BATCH, and the last name makes it BATCH, X.BAT.
    if (!parts.from_root) {
        path.components = split_key(drive->second.current_directory);
    }
    // The walk is planned with the starting depth, so a climb above the root is refused before any
    // component is popped. That is what keeps pop_back below from running on an empty list.
    const DosPathWalk plan = plan_dos_walk(parts, path.components.size());
    if (plan.refused) {
        refuse(dos_path, "holds a component DOS cannot store as a directory, or climbs above the root");
    }
    for (const WalkStep& step : plan.steps) {
        if (step.kind == WalkStep::Kind::leave) {
            path.components.pop_back();
        } else {
            path.components.push_back(step.name);
        }
    }
    if (plan.last == LastName::device || plan.last == LastName::bad_name) {
        refuse(dos_path, "ends in a name DOS cannot store");
    }
    // When the path ends without an entry name, the components already name the directory reached
    // and nothing is added.
    if (plan.last == LastName::entry) {
        path.components.push_back(plan.name);
    }
    return path;
}

// Joins the first count components into a stored key; a count of 0 gives the empty key of the
// root. For BATCH, SUB, X.BAT a count of 2 gives BATCH\SUB. The count must not exceed the number
// of components, as the index is not checked.
std::string key_of(const std::vector<std::string>& components, std::size_t count) {
    std::string key;
    for (std::size_t index = 0; index < count; ++index) {
        key = child_key(key, components[index]);
    }
    return key;
}

SimDrive& drive_named(char letter) {
    const auto drive = machine().files.drives.find(letter);
    if (drive == machine().files.drives.end()) {
        refuse(std::string(1, letter) + ":", "no such drive");
    }
    return drive->second;
}

// Works from the outermost directory inwards, so each parent is stored before its child. For
// BATCH\SUB it inserts BATCH, then BATCH\SUB. Directories already present are left as they are,
// and a count of 0 adds nothing.
void add_directories_to(SimDrive& drive, const SetupPath& path, std::size_t count, std::string_view dos_path) {
    for (std::size_t length = 1; length <= count; ++length) {
        const std::string key = key_of(path.components, length);
        if (drive.files.contains(key)) {
            refuse(dos_path, "a file stands where a directory should be");
        }
        drive.directories.insert(key);
    }
}

// Returns a reference into the drive's own table, so callers change the stored file directly. It
// never creates a file: a missing one is refused.
SimFile& existing_file(std::string_view dos_path) {
    const SetupPath path = setup_path(dos_path);
    SimDrive& drive = drive_named(path.drive);
    const auto file = drive.files.find(key_of(path.components, path.components.size()));
    if (file == drive.files.end()) {
        refuse(dos_path, "no such file");
    }
    return file->second;
}

}  // namespace

// An existing drive keeps its files, directories and settings, because try_emplace does nothing
// when the letter is taken.
void add_drive(char letter) { machine().files.drives.try_emplace(letter); }

void remove_drive(char letter) {
    SimFiles& files = machine().files;
    // Relative paths and paths without a letter are resolved through the current drive, so it has
    // to stay in the table. A test must call set_current_drive with another letter first.
    if (files.current_drive == letter) {
        refuse(std::string(1, letter) + ":", "the current drive cannot be taken away");
    }
    files.drives.erase(letter);
}

void add_directory(std::string_view dos_path) {
    const SetupPath path = setup_path(dos_path);
    add_directories_to(drive_named(path.drive), path, path.components.size(), dos_path);
}

void add_file(std::string_view dos_path, std::string bytes, FileAttribute attribute) {
    const SetupPath path = setup_path(dos_path);
    if (path.components.empty()) {
        refuse(dos_path, "names a root, not a file");
    }
    SimDrive& drive = drive_named(path.drive);
    // All components but the last are directories. For BATCH\X.BAT the count is 1, so only BATCH
    // is created.
    add_directories_to(drive, path, path.components.size() - 1, dos_path);
    const std::string key = key_of(path.components, path.components.size());
    // Files and directories live in separate tables, so this check and the one in
    // add_directories_to together keep one key from being in both.
    if (drive.directories.contains(key)) {
        refuse(dos_path, "a directory stands where the file should be");
    }
    // Adding a file that already exists replaces its contents and read-only mark but keeps its
    // other state, such as a lock set by lock_file.
    SimFile& file = drive.files[key];
    file.bytes = std::move(bytes);
    file.read_only = attribute == FileAttribute::read_only;
}

std::optional<std::string> file_bytes(std::string_view dos_path) {
    // Uses the resolver of the simulated services rather than setup_path, so a path that does not
    // lead to a file gives an empty result instead of a refusal. An existing file of zero length
    // gives an empty string, which is a different answer.
    const ResolvedSimPath resolved = resolve_path(machine().files, dos_path);
    if (resolved.target != PathTarget::file) {
        return std::nullopt;
    }
    return machine().files.drives.at(resolved.drive).files.at(resolved.key).bytes;
}

bool directory_exists(std::string_view dos_path) {
    const SetupPath path = setup_path(dos_path);
    return drive_named(path.drive).directories.contains(key_of(path.components, path.components.size()));
}

std::vector<std::string> directory_names(std::string_view dos_path) {
    const SetupPath path = setup_path(dos_path);
    const SimDrive& drive = drive_named(path.drive);
    const std::string directory = key_of(path.components, path.components.size());
    if (!drive.directories.contains(directory)) {
        refuse(dos_path, "no such directory");
    }
    // The trailing backslash keeps BATCH from matching a sibling such as BATCH2. The root has no
    // prefix, so there every key without a backslash is a child.
    const std::string prefix = directory.empty() ? "" : directory + '\\';
    std::vector<std::string> names;
    const auto add_child = [&](const std::string& key) {
        // The size test drops the directory's own empty key at the root, and the search for a
        // further backslash drops deeper entries. Listing BATCH takes BATCH\SUB as SUB but skips
        // BATCH\SUB\X.BAT.
        if (key.size() > prefix.size() && key.starts_with(prefix) &&
            key.find('\\', prefix.size()) == std::string::npos) {
            names.push_back(key.substr(prefix.size()));
        }
    };
    for (const std::string& key : drive.directories) {
        add_child(key);
    }
    for (const auto& [key, file] : drive.files) {
        add_child(key);
    }
    // Directories and files were collected one table after the other, so sorting gives tests a
    // single order that does not depend on the kind of entry.
    std::sort(names.begin(), names.end());
    return names;
}

void set_file_attribute(std::string_view dos_path, FileAttribute attribute) {
    existing_file(dos_path).read_only = attribute == FileAttribute::read_only;
}

void lock_file(std::string_view dos_path, OtherProcessLock lock) { existing_file(dos_path).locked = lock; }

void set_disk_room(char letter, std::optional<std::size_t> bytes) { drive_named(letter).free_bytes = bytes; }

void set_current_drive(char letter) {
    // Called only for its refusal of an unknown letter; the returned drive is not needed.
    drive_named(letter);
    machine().files.current_drive = letter;
}

void set_current_directory(char letter, std::string_view dos_path) {
    SimDrive& drive = drive_named(letter);
    // Without a drive prefix the path would be resolved against the current drive. For drive D,
    // "SUB" becomes "D:SUB" and so starts from D's own current directory.
    const std::string absolute = dos_path.size() >= 2 && dos_path[1] == ':'
                                     ? std::string(dos_path)
                                     : std::string(1, letter) + ":" + std::string(dos_path);
    const SetupPath path = setup_path(absolute);
    if (path.drive != letter) {
        refuse(dos_path, "lies on another drive");
    }
    const std::string key = key_of(path.components, path.components.size());
    if (!drive.directories.contains(key)) {
        refuse(dos_path, "no such directory");
    }
    drive.current_directory = key;
}

void set_handle_limit(std::size_t handles) {
    SimFiles& files = machine().files;
    // Handles 0 to 4 are the standard ones, so a smaller limit is raised to 5 and they survive.
    handles = std::max<std::size_t>(handles, 5);
    // Handles beyond the new limit must be closed while their slots still exist, so that each
    // drops its reference to its entry before the resize discards it. Going from 20 to 8 closes 8
    // to 19; raising the limit closes nothing and adds free slots.
    for (std::size_t handle = handles; handle < files.handles.size(); ++handle) {
        close_handle(files, static_cast<Handle>(handle));
    }
    files.handles.resize(handles, std::nullopt);
}

void set_device_readiness(DosDevice device, DeviceReadiness readiness) {
    device_state(device).ready = readiness == DeviceReadiness::ready;
}

SimCharacterDevice& device_state(DosDevice device) {
    if (device == DosDevice::none || device == DosDevice::con || device == DosDevice::nul) {
        throw std::logic_error("simulated machine: CON and NUL have no device state of their own");
    }
    return machine().files.devices[device];
}

Fault failing_call(std::string service, std::uint16_t error) {
    Fault fault;
    fault.service = std::move(service);
    fault.status = DosStatus{error, std::nullopt};
    return fault;
}

Fault critical_call(std::string service, CriticalError error) {
    Fault fault;
    fault.service = std::move(service);
    // The status carries both the general DOS error for a failed critical call and the critical
    // error behind it, whereas failing_call leaves the second part empty.
    fault.status = DosStatus{dos_error::fail_on_critical_error, error};
    return fault;
}

void arm_fault(Fault fault) {
    if (fault.nth == 0) {
        throw std::logic_error("simulated machine: a fault's nth call counts from 1");
    }
    // A fault with a successful status would not make the call fail, so it is refused when armed.
    if (fault.status.ok()) {
        throw std::logic_error("simulated machine: a fault needs a failing status");
    }
    machine().files.faults.push_back(std::move(fault));
}

std::size_t armed_fault_count() { return machine().files.faults.size(); }

std::vector<Handle> open_program_handles() {
    SimFiles& files = machine().files;
    std::vector<Handle> open;
    // Starts after the five standard handles, so a test can check that a program closed all it
    // opened by expecting an empty list.
    for (std::size_t handle = 5; handle < files.handles.size(); ++handle) {
        if (files.handles[handle]) {
            open.push_back(static_cast<Handle>(handle));
        }
    }
    return open;
}

std::string resolved_path(std::string_view dos_path) { return resolve_path(machine().files, dos_path).canonical; }

}  // namespace platform::sim
