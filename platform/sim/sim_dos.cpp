// The simulated DOS's own workings: path resolution, the handle table, faults and failure answers,
// and the DOS services of dos.h.
#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "platform/dos.h"
#include "sim_internal.h"

namespace platform::sim {
namespace {

constexpr std::size_t default_handle_limit = 20;

bool is_separator(char byte) { return byte == '\\' || byte == '/'; }

char upper_case(char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

std::string upper_cased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), upper_case);
    return result;
}

std::vector<std::string> split_key(const std::string& key) {
    std::vector<std::string> parts;
    if (key.empty()) {
        return parts;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = key.find('\\', start);
        parts.push_back(key.substr(start, end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

std::string join_key(const std::vector<std::string>& parts) {
    std::string key;
    for (const std::string& part : parts) {
        key = child_key(key, part);
    }
    return key;
}

const char* device_name(DosDevice device) {
    switch (device) {
    case DosDevice::con: return "CON";
    case DosDevice::nul: return "NUL";
    case DosDevice::aux: return "AUX";
    case DosDevice::prn: return "PRN";
    case DosDevice::lpt1: return "LPT1";
    case DosDevice::lpt2: return "LPT2";
    case DosDevice::lpt3: return "LPT3";
    case DosDevice::com1: return "COM1";
    case DosDevice::com2: return "COM2";
    case DosDevice::com3: return "COM3";
    case DosDevice::com4: return "COM4";
    case DosDevice::none: break;
    }
    return "";
}

}  // namespace

std::string child_key(const std::string& directory, const std::string& name) {
    return directory.empty() ? name : directory + '\\' + name;
}

std::string full_dos_path(char drive, const std::string& key) {
    return std::string(1, drive) + ":\\" + key;
}

ResolvedPath resolve_path(const SimFiles& files, std::string_view path) {
    ResolvedPath resolved;
    resolved.canonical = upper_cased(path);
    resolved.drive = files.current_drive;
    std::string_view rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        resolved.drive = upper_case(rest[0]);
        rest.remove_prefix(2);
    }
    const auto drive = files.drives.find(resolved.drive);

    std::vector<std::string> directories;
    if (!rest.empty() && is_separator(rest.front())) {
        rest.remove_prefix(1);
    } else if (drive != files.drives.end()) {
        directories = split_key(drive->second.current_directory);
    }
    std::vector<std::string_view> pieces;
    while (true) {
        const auto end = std::find_if(rest.begin(), rest.end(), is_separator);
        pieces.emplace_back(rest.begin(), end);
        if (end == rest.end()) {
            break;
        }
        rest = std::string_view(end + 1, rest.end());
    }
    const std::string_view last = pieces.back();
    pieces.pop_back();

    bool well_formed = true;
    for (const std::string_view piece : pieces) {
        if (piece == ".") {
            continue;
        }
        if (piece == "..") {
            if (directories.empty()) {
                well_formed = false;
                break;
            }
            directories.pop_back();
            continue;
        }
        const auto stored = stored_component_name(piece);
        if (!stored || device_named(piece) != DosDevice::none) {
            well_formed = false;
            break;
        }
        directories.push_back(*stored);
    }
    if (!well_formed) {
        resolved.target = PathTarget::bad_path;
        return resolved;
    }

    // "." and ".." at the end name a directory as well.
    if (last == "." || last == "..") {
        if (last == ".." && directories.empty()) {
            resolved.target = PathTarget::bad_path;
            return resolved;
        }
        if (last == "..") {
            directories.pop_back();
        }
        resolved.key = join_key(directories);
        resolved.canonical = full_dos_path(resolved.drive, resolved.key);
        if (!directories.empty()) {
            directories.pop_back();
        }
        resolved.directory = join_key(directories);
        const bool exists = drive != files.drives.end() &&
                            drive->second.directories.contains(resolved.key);
        resolved.target = exists ? PathTarget::directory : PathTarget::bad_path;
        return resolved;
    }

    // The name is settled before anything is looked up, so that faults and the log name a path
    // the same way whether or not it exists.
    resolved.directory = join_key(directories);
    resolved.device = last.empty() ? DosDevice::none : device_named(last);
    const auto stored = last.empty() || resolved.device != DosDevice::none
                            ? std::nullopt
                            : stored_component_name(last);
    if (resolved.device != DosDevice::none) {
        resolved.canonical = device_name(resolved.device);
    } else {
        resolved.canonical = full_dos_path(resolved.drive, resolved.directory);
        if (!resolved.directory.empty() && !last.empty()) {
            resolved.canonical += '\\';
        }
        resolved.canonical += stored ? *stored : upper_cased(last);
    }
    if (drive == files.drives.end() || !drive->second.directories.contains(resolved.directory)) {
        resolved.target = PathTarget::bad_path;
        return resolved;
    }
    if (last.empty()) {
        resolved.target = PathTarget::no_name;
        return resolved;
    }
    if (resolved.device != DosDevice::none) {
        resolved.target = PathTarget::device;
        return resolved;
    }
    if (!stored) {
        resolved.target = PathTarget::bad_name;
        return resolved;
    }
    resolved.key = child_key(resolved.directory, *stored);
    const SimDrive& found = drive->second;
    if (found.directories.contains(resolved.key)) {
        resolved.target = PathTarget::directory;
    } else if (found.files.contains(resolved.key)) {
        resolved.target = PathTarget::file;
    } else {
        resolved.target = PathTarget::missing;
    }
    return resolved;
}

std::uint16_t initial_device_info(DosDevice device) {
    switch (device) {
    case DosDevice::con: return 0x80D3;
    case DosDevice::nul: return 0x8084;
    case DosDevice::prn:
    case DosDevice::lpt1:
    case DosDevice::lpt2:
    case DosDevice::lpt3: return 0xA0C0;
    case DosDevice::aux:
    case DosDevice::com1:
    case DosDevice::com2:
    case DosDevice::com3:
    case DosDevice::com4: return 0x80C0;
    case DosDevice::none: break;
    }
    return 0x0080;
}

void set_up_standard_handles(SimFiles& files) {
    files.handles.assign(default_handle_limit, std::nullopt);
    files.open_files.clear();
    const auto device_entry = [](DosDevice device) {
        SimOpenFile entry;
        entry.kind = OpenKind::device;
        entry.device = device;
        entry.device_info = initial_device_info(device);
        return entry;
    };
    const Handle console = *open_handle(files, device_entry(DosDevice::con));
    for (const Handle shared : {standard_output, standard_error}) {
        files.handles[shared] = files.handles[console];
        ++files.open_files[*files.handles[console]].references;
    }
    open_handle(files, device_entry(DosDevice::aux));
    open_handle(files, device_entry(DosDevice::prn));
}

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
    if (slot == files.handles.end()) {
        return std::nullopt;
    }
    *slot = add_open_file(files, std::move(entry));
    return static_cast<Handle>(slot - files.handles.begin());
}

void close_handle(SimFiles& files, Handle handle) {
    if (SimOpenFile* entry = open_file_of(files, handle)) {
        --entry->references;
        files.handles[handle] = std::nullopt;
    }
}

void replace_handle(SimFiles& files, Handle handle, SimOpenFile entry) {
    if (handle >= files.handles.size()) {
        throw std::logic_error("the handle lies beyond the process's handle limit");
    }
    close_handle(files, handle);
    files.handles[handle] = add_open_file(files, std::move(entry));
}

std::string entry_path(const SimOpenFile& entry) {
    switch (entry.kind) {
    case OpenKind::disk_file: return full_dos_path(entry.drive, entry.path);
    case OpenKind::device: return device_name(entry.device);
    case OpenKind::redirected_input: return "<redirected input>";
    case OpenKind::redirected_output: return "<redirected output>";
    }
    return "";
}

std::optional<Fault> take_fault(std::string_view service, std::optional<Handle> handle,
                                std::string_view canonical_path) {
    Machine& state = machine();
    auto& faults = state.files.faults;
    std::optional<std::size_t> due;
    for (std::size_t index = 0; index < faults.size(); ++index) {
        Fault& fault = faults[index];
        const bool matches = fault.service == service && (!fault.handle || fault.handle == handle) &&
                             (!fault.path ||
                              resolve_path(state.files, *fault.path).canonical == canonical_path);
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
    Fault fired = std::move(faults[*due]);
    faults.erase(faults.begin() + static_cast<std::ptrdiff_t>(*due));
    return fired;
}

ExtendedError extended_error_for(const DosStatus& status) {
    constexpr std::uint8_t class_out_of_resource = 1;
    constexpr std::uint8_t class_temporary = 2;
    constexpr std::uint8_t class_authorization = 3;
    constexpr std::uint8_t class_hardware = 5;
    constexpr std::uint8_t class_application = 7;
    constexpr std::uint8_t class_not_found = 8;
    constexpr std::uint8_t class_locked = 10;
    constexpr std::uint8_t class_media = 11;
    constexpr std::uint8_t class_unknown = 13;
    constexpr std::uint8_t action_retry_later = 2;
    constexpr std::uint8_t action_user = 3;
    constexpr std::uint8_t action_abort = 4;
    constexpr std::uint8_t action_retry_after_user = 7;
    constexpr std::uint8_t locus_unknown = 1;
    constexpr std::uint8_t locus_block_device = 2;
    constexpr std::uint8_t locus_serial_device = 4;
    if (status.critical) {
        const CriticalError& critical = *status.critical;
        const std::uint8_t locus = critical.character_device ? locus_serial_device : locus_block_device;
        if (critical.sharing_or_lock) {
            return {extended_error::sharing_violation, class_locked, action_retry_later, locus};
        }
        std::uint8_t error_class = class_hardware;
        if (critical.code == critical_code::not_ready) {
            error_class = class_temporary;
        } else if (critical.code == critical_code::write_protected ||
                   critical.code == critical_code::unknown_media ||
                   critical.code == critical_code::crc_error ||
                   critical.code == critical_code::sector_not_found) {
            error_class = class_media;
        }
        // DOS reports a driver's error n as extended error 13h + n.
        return {static_cast<std::uint16_t>(0x13 + critical.code), error_class,
                action_retry_after_user, locus};
    }
    switch (status.error) {
    case dos_error::invalid_function:
    case dos_error::invalid_handle:
        return {status.error, class_application, action_abort, locus_unknown};
    case dos_error::file_not_found:
    case dos_error::path_not_found:
    case dos_error::invalid_drive:
        return {status.error, class_not_found, action_user, locus_block_device};
    case dos_error::too_many_open_files:
        return {status.error, class_out_of_resource, action_abort, locus_unknown};
    case dos_error::access_denied:
        return {status.error, class_authorization, action_user, locus_block_device};
    case extended_error::sharing_violation:
    case extended_error::lock_violation:
        return {status.error, class_locked, action_retry_later, locus_block_device};
    case extended_error::cannot_make_directory_entry:
        return {status.error, class_out_of_resource, action_abort, locus_block_device};
    default:
        return {status.error, class_unknown, action_abort, locus_unknown};
    }
}

DosStatus dos_failure(std::uint16_t error) { return DosStatus{error, std::nullopt}; }

DosStatus character_device_failure(std::uint8_t code) {
    return DosStatus{dos_error::fail_on_critical_error,
                     CriticalError{.code = code, .character_device = true, .sharing_or_lock = false}};
}

DosStatus fail_call(Call& call, DosStatus status, std::optional<ExtendedError> extended) {
    Machine& state = machine();
    if (status.critical) {
        status.error = dos_error::fail_on_critical_error;
        if (!state.dos.critical_handler_installed) {
            call.error = status.error;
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

ExtendedError dos_extended_error() {
    log_call(Call{"extended_error", 0, "", 0, 0});
    return machine().dos.last_error;
}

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
