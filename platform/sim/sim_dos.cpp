// The simulated DOS's own workings: path resolution, the handle table, faults and failure answers,
// and the DOS services of dos.h.
#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "platform/dos.h"
#include "dos_answers.h"
#include "dos_devices.h"
#include "dos_paths.h"
#include "sim_internal.h"

namespace platform::sim {
namespace {

// Turns DOS paths into keys of the simulated drives, keeps the process's handles, and decides how
// a service call fails. A path is split, planned as a walk and then looked up, and the result
// carries both the key for the drive's maps and a canonical name for comparing faults. Handles are
// slots that hold indexes into open_files, so several slots can share one entry, whose reference
// count says when it is free. A failing service passes its Call to fail_call, which fills in the
// error and records what function 59h reports; the service logs the call afterwards.
constexpr std::size_t default_handle_limit = 20;

}  // namespace

// Breaks a drive key into its components: "BATCH\X.BAT" gives "BATCH" and "X.BAT". The root's
// empty key gives no parts at all, not one empty part, so the number of parts is the depth below
// the root.
std::vector<std::string> split_key(const std::string& key) {
    std::vector<std::string> parts;
    if (key.empty()) {
        return parts;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = key.find('\\', start);
        // For the last component end is npos; the count is then far too large and substr stops at
        // the end of the key.
        parts.push_back(key.substr(start, end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

namespace {

std::string join_key(const std::vector<std::string>& parts) {
    std::string key;
    for (const std::string& part : parts) {
        key = child_key(key, part);
    }
    return key;
}

}  // namespace

// The root's key is empty, so a name directly below it gets no backslash; keys in the drive's maps
// have no leading one and would not be found otherwise.
std::string child_key(const std::string& directory, const std::string& name) {
    return directory.empty() ? name : directory + '\\' + name;
}

std::string full_dos_path(char drive, const std::string& key) { return std::string(1, drive) + ":\\" + key; }

namespace {

// The walk's directories on a simulated drive: keys as the drive keeps them, and whether every
// directory entered on the way exists.
struct SimWalk {
    std::vector<std::string> directories;
    bool way_exists = true;
};

// Follows the planned steps from the start directory. A missing drive counts as a way that does
// not exist, but the steps are still taken, because the canonical name needs the directory they
// lead to. The steps must not leave more directories than have been entered, since pop_back needs
// a non-empty list.
SimWalk take_steps(const SimDrive* drive, std::vector<std::string> start, const std::vector<WalkStep>& steps) {
    SimWalk walk{std::move(start), drive != nullptr};
    for (const WalkStep& step : steps) {
        if (step.kind == WalkStep::Kind::leave) {
            walk.directories.pop_back();
            continue;
        }
        walk.directories.push_back(step.name);
        // Once false this stays false, even if a later step leaves the missing directory again.
        // The test of way_exists comes first so that a null drive is not dereferenced.
        walk.way_exists = walk.way_exists && drive->directories.contains(join_key(walk.directories));
    }
    return walk;
}

// What the last component names in the directory that the walk reached.
void find_last_name(ResolvedSimPath& resolved, const SimDrive& drive, const DosPathWalk& plan) {
    // Some kinds of last name settle the target by themselves; for the others the key is looked up
    // on the drive.
    if (const std::optional<PathTarget> target = target_of_last_name(plan.last)) {
        resolved.target = *target;
        return;
    }
    if (drive.directories.contains(resolved.key)) {
        resolved.target = PathTarget::directory;
    } else if (drive.files.contains(resolved.key)) {
        resolved.target = PathTarget::file;
    } else {
        resolved.target = PathTarget::missing;
    }
}

// How faults and the log name the path: settled before anything is looked up, so that they name
// a path the same way whether or not it exists.
std::string canonical_name(const ResolvedSimPath& resolved, const DosPathWalk& plan) {
    switch (plan.last) {
        case LastName::device:
            // A device is named without drive or directory, so a fault set on it matches whatever
            // directory the path went through.
            return std::string(device_name(plan.device));
        case LastName::none:
        case LastName::itself:
            return full_dos_path(resolved.drive, resolved.directory);
        case LastName::entry:
        case LastName::bad_name:
            break;
    }
    return full_dos_path(resolved.drive, child_key(resolved.directory, plan.name));
}

}  // namespace

// Resolves a path against the current drive and that drive's own current directory. With C:
// current and "BATCH" its directory, "X.BAT" starts from one component and gives the directory
// "BATCH", the key "BATCH\X.BAT" and the canonical name "C:\BATCH\X.BAT". Where the way does not
// exist, the target keeps its initial value, but the canonical name is filled in all the same.
ResolvedSimPath resolve_path(const SimFiles& files, std::string_view path) {
    const DosPathParts parts = parse_dos_path(path);
    ResolvedSimPath resolved;
    // This name stands only when the plan refuses the path; otherwise canonical_name replaces it
    // below.
    resolved.canonical = upper_cased(path);
    resolved.drive = parts.drive.value_or(files.current_drive);
    const auto found = files.drives.find(resolved.drive);
    const SimDrive* drive = found == files.drives.end() ? nullptr : &found->second;
    std::vector<std::string> start;
    if (!parts.from_root && drive != nullptr) {
        start = split_key(drive->current_directory);
    }
    const DosPathWalk plan = plan_dos_walk(parts, start.size());
    if (plan.refused) {
        return resolved;
    }
    const SimWalk walk = take_steps(drive, std::move(start), plan.steps);
    resolved.directory = join_key(walk.directories);
    resolved.device = plan.device;
    resolved.key = plan.last == LastName::entry ? child_key(resolved.directory, plan.name) : resolved.directory;
    resolved.canonical = canonical_name(resolved, plan);
    // An existing way implies an existing drive, so dereferencing the pointer is valid here.
    if (walk.way_exists) {
        find_last_name(resolved, *drive, plan);
    }
    return resolved;
}

void set_up_standard_handles(SimFiles& files) {
    files.handles.assign(default_handle_limit, std::nullopt);
    files.open_files.clear();
    const auto device_entry = [](DosDevice device) {
        SimOpenFile entry;
        entry.kind = OpenKind::device;
        entry.device = device;
        entry.device_info = device_information(device);
        return entry;
    };
    const Handle console = *open_handle(files, device_entry(DosDevice::con));
    // The console's entry ends with three references. These two slots must be filled before AUX
    // and PRN are opened, because open_handle gives the lowest free slot and those devices belong
    // at 3 and 4.
    for (const Handle shared : {standard_output, standard_error}) {
        files.handles[shared] = files.handles[console];
        ++files.open_files[*files.handles[console]].references;
    }
    open_handle(files, device_entry(DosDevice::aux));
    open_handle(files, device_entry(DosDevice::prn));
}

// Gives null for a handle beyond the table or a free slot. The pointer leads into the open_files
// vector, so opening another handle can invalidate it when the vector grows.
SimOpenFile* open_file_of(SimFiles& files, Handle handle) {
    if (handle >= files.handles.size() || !files.handles[handle]) {
        return nullptr;
    }
    return &files.open_files[*files.handles[handle]];
}

namespace {

// Puts an entry into a free place of the open-file table, with one reference.
std::size_t add_open_file(SimFiles& files, SimOpenFile entry) {
    entry.references = 1;
    // Entries are reused but not erased when their last handle closes, since erasing would shift
    // the indexes that other handles hold.
    const auto free_entry = std::find_if(files.open_files.begin(), files.open_files.end(),
                                         [](const SimOpenFile& open) { return open.references == 0; });
    if (free_entry == files.open_files.end()) {
        files.open_files.push_back(std::move(entry));
        return files.open_files.size() - 1;
    }
    *free_entry = std::move(entry);
    return static_cast<std::size_t>(free_entry - files.open_files.begin());
}

}  // namespace

std::optional<Handle> open_handle(SimFiles& files, SimOpenFile entry) {
    // DOS gives the lowest free handle.
    const auto slot = std::find(files.handles.begin(), files.handles.end(), std::nullopt);
    // A full table is noticed before the entry is added; otherwise the entry would keep a
    // reference that no handle could release.
    if (slot == files.handles.end()) {
        return std::nullopt;
    }
    *slot = add_open_file(files, std::move(entry));
    return static_cast<Handle>(slot - files.handles.begin());
}

// Frees the slot and drops one reference; the entry becomes reusable only at 0. Closing handle 1
// after the standard setup leaves the console's entry with two references. A handle that is not
// open is ignored.
void close_handle(SimFiles& files, Handle handle) {
    if (SimOpenFile* entry = open_file_of(files, handle)) {
        --entry->references;
        files.handles[handle] = std::nullopt;
    }
}

// Points one handle at a new entry, whether or not it was open, and leaves other handles that
// shared the old entry as they were. The limit is checked first because close_handle passes over a
// handle out of range, while the indexing after it must not.
void replace_handle(SimFiles& files, Handle handle, SimOpenFile entry) {
    if (handle >= files.handles.size()) {
        throw std::logic_error("the handle lies beyond the process's handle limit");
    }
    close_handle(files, handle);
    files.handles[handle] = add_open_file(files, std::move(entry));
}

std::string entry_path(const SimOpenFile& entry) {
    switch (entry.kind) {
        case OpenKind::disk_file:
            return full_dos_path(entry.drive, entry.path);
        case OpenKind::device:
            return std::string(device_name(entry.device));
        case OpenKind::redirected_input:
            return "<redirected input>";
        case OpenKind::redirected_output:
            return "<redirected output>";
    }
    return "";
}

// Finds the armed fault that answers this call and removes it, so each fires once. Two faults on
// "read" with nth 1 and 2 fail two reads in a row: the first call fires one and counts the other
// down to 1. A fault that asks for a handle cannot match a call that passes none, as open and
// create do.
std::optional<Fault> take_fault(std::string_view service, std::optional<Handle> handle,
                                std::string_view canonical_path) {
    Machine& state = machine();
    auto& faults = state.files.faults;
    std::optional<std::size_t> due;
    for (std::size_t index = 0; index < faults.size(); ++index) {
        Fault& fault = faults[index];
        const bool matches = fault.service == service && (!fault.handle || fault.handle == handle) &&
                             (!fault.path || resolve_path(state.files, *fault.path).canonical == canonical_path);
        if (!matches) {
            continue;
        }
        // Every matching fault counts the call; the first one whose turn it is answers it, and
        // another one whose turn it is too waits for the next matching call.
        if (fault.nth > 1) {
            --fault.nth;
        } else if (!due) {
            due = index;
        }
    }
    if (!due) {
        return std::nullopt;
    }
    // Moved out before the erase, which shifts later faults into its place.
    Fault fired = std::move(faults[*due]);
    faults.erase(faults.begin() + static_cast<std::ptrdiff_t>(*due));
    return fired;
}

DosStatus dos_failure(std::uint16_t error) { return DosStatus{error, std::nullopt}; }

DosStatus character_device_failure(std::uint8_t code) {
    return DosStatus{dos_error::fail_on_critical_error,
                     CriticalError{.code = code, .character_device = true, .sharing_or_lock = false}};
}

// Settles a failure: writes the error into the call, sets the extended error and returns the final
// status. A given extended error takes precedence over the one derived from the status. The caller
// must log the call after this, or the log would show error 0.
DosStatus fail_call(Call& call, DosStatus status, std::optional<ExtendedError> extended) {
    Machine& state = machine();
    if (status.critical) {
        // A critical error answers with this code whatever error the status came with.
        status.error = dos_error::fail_on_critical_error;
        if (!state.dos.critical_handler_installed) {
            call.error = status.error;
            // The throw skips the caller's own logging, so the call is logged here; last_error
            // stays unchanged.
            log_call(call);
            throw UnhandledCriticalError{call.service, *status.critical};
        }
    }
    call.error = status.error;
    state.dos.last_error = extended ? *extended : extended_error_for(status);
    return status;
}

}  // namespace platform::sim

namespace platform {

using sim::Call;
using sim::log_call;
using sim::machine;

DosVersion dos_version() {
    log_call(Call{"version", 0, "", 0, 0});
    return machine().dos.version;
}

// Reading the extended error does not clear it, so a second call gives the same answer.
ExtendedError dos_extended_error() {
    log_call(Call{"extended_error", 0, "", 0, 0});
    return machine().dos.last_error;
}

// Installation is a flag, not a depth: after two installs a single removal leaves no handler. The
// separate counts of installs and removals still show such an imbalance.
void install_critical_error_handler() {
    sim::SimDos& dos = machine().dos;
    dos.critical_handler_installed = true;
    ++dos.critical_handler_installs;
    log_call(Call{"install_critical_error_handler", 0, "", 0, 0});
}

void remove_critical_error_handler() {
    sim::SimDos& dos = machine().dos;
    dos.critical_handler_installed = false;
    ++dos.critical_handler_removals;
    log_call(Call{"remove_critical_error_handler", 0, "", 0, 0});
}

}  // namespace platform
