// DOS file services over host files. Disk files are read ahead and written in large blocks
// beneath DOS's small calls; each failure is still answered by the DOS call it belongs to.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/host_console_output.h"
#include "files/host_dos.h"
#include "files/host_file_layer_internal.h"
#include "signals/host_signals.h"
#include "host_system_calls.h"
#include "platform/files.h"

namespace platform::host {

SpaceAccounting space_accounting_from_environment() {
    const char* chosen = std::getenv("DOS_HOST_SPACE");
    const std::string_view way = chosen == nullptr ? "" : chosen;
    if (way == "exact") {
        return SpaceAccounting::exact;
    }
    if (way == "budget") {
        return SpaceAccounting::budget;
    }
    return SpaceAccounting::by_volume;
}

FileTuning& file_tuning() {
    static FileTuning tuning{.space_accounting = space_accounting_from_environment()};
    return tuning;
}

// The device information word (function 44h, subfunction 00h) of a pipe, a socket or another
// character device of the host; DOS's own devices have the words of device_information.
constexpr std::uint16_t other_character_device_info = 0x0080;

namespace {

// Handles 0 to 4 as a program finds them at its start.
void place_standard_handles(HandleTable& table) {
    for (Handle handle = 0; handle < 3; ++handle) {
        table.handles[handle] = OpenHandle{.kind = HandleKind::standard, .standard_fd = handle};
    }
    table.handles[3] = OpenHandle{.kind = HandleKind::absent_device, .named_device = DosDevice::aux};
    table.handles[4] = OpenHandle{.kind = HandleKind::absent_device, .named_device = DosDevice::prn};
}

}  // namespace

HandleTable::HandleTable() { place_standard_handles(*this); }

namespace {

// Closes every disk file still open, as DOS does when a program ends: what was gathered goes out
// here at the latest.
void close_left_files(HandleTable& table) {
    host_file_state().kept_creation = KeptCreation{};
    for (OpenHandle& handle : table.handles) {
        if (handle.kind == HandleKind::disk) {
            flush_gathered(handle);
            (void)release_reservation(handle);  // the program ends: no call is left to answer
            (void)handle.fd.close();
            handle = OpenHandle{};
        }
    }
    // Only disk files hold blocks.
    table.buffered_bytes = 0;
}

}  // namespace

// The disk files first, each at its turn; the descriptors still open (CON's) close with their
// handles.
HandleTable::~HandleTable() { close_left_files(*this); }

KeptCreation take_kept_creation() { return std::exchange(host_file_state().kept_creation, KeptCreation{}); }

std::optional<HostPlace> host_place_used(std::string_view dos_path) {
    HostFileState& state = host_file_state();
    const auto place = [&](std::uint8_t drive, std::string_view relative_path, int error) {
        return HostPlace{.drive = drive,
                         .drive_directory = drive < state.drives.size() ? state.drives[drive].named : "",
                         .relative_path = std::string(relative_path),
                         .error = error};
    };
    if (state.last_used.dos_path == dos_path) {
        return place(state.last_used.drive, state.last_used.relative_path, state.last_used.error);
    }
    const HandleTable& table = handle_table();
    for (std::size_t index = 0; index < table.used_end; ++index) {
        const OpenHandle& handle = table.handles[index];
        if (handle.kind == HandleKind::disk && handle.dos_path == dos_path && handle.entry.size() >= 2) {
            // The entry is the drive's letter, a colon and the path beneath the drive's directory.
            return place(handle.drive, std::string_view(handle.entry).substr(2), 0);
        }
    }
    return std::nullopt;
}

std::optional<Handle> free_handle() {
    HandleTable& table = handle_table();
    for (Handle handle = 0; handle < handle_limit; ++handle) {
        if (table.handles[handle].kind == HandleKind::closed) {
            return handle;
        }
    }
    return std::nullopt;
}

DosOpenAnswer place_handle(Handle handle, OpenHandle open_handle) {
    HandleTable& table = handle_table();
    table.handles[handle] = std::move(open_handle);
    table.used_end = std::max<std::size_t>(table.used_end, handle + 1U);
    return {{}, handle};
}

DosOpenAnswer open_device(Handle handle, DosDevice device, OpenAccess access) {
    switch (device) {
        case DosDevice::nul:
            return place_handle(handle, OpenHandle{.kind = HandleKind::null_device, .access = access});
        case DosDevice::con: {
            UniqueFd fd(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
            if (fd.valid()) {
                return place_handle(handle, OpenHandle{.kind = HandleKind::terminal,
                                                       .fd = std::move(fd),
                                                       .access = access});
            }
            break;  // no terminal: a console that is never ready
        }
        default:
            break;
    }
    return place_handle(handle,
                        OpenHandle{.kind = HandleKind::absent_device, .access = access, .named_device = device});
}

namespace {

// Reads from a descriptor that may have to wait: standard input, the terminal.
DosCountAnswer read_waiting(int fd, std::span<std::uint8_t> buffer, FailingUnit unit) {
    flush_console_output();
    for (;;) {
        wait_until_readable(fd, -1);
        const ssize_t count = retry_after_signal(-1, read, fd, buffer.data(), buffer.size());
        if (count >= 0) {
            return {{}, static_cast<std::uint16_t>(count)};
        }
        if (errno != EAGAIN) {
            return {answer_host_error(errno, Work::read, unit), 0};
        }
    }
}

// Writes to a descriptor that is not a disk file of this layer. A failure on standard error or
// the terminal is dropped, like console output that has nowhere to go.
void write_quietly(int fd, std::span<const std::uint8_t> bytes) {
    ignore_broken_pipe();
    (void)write_all(fd, bytes);
}

bool standard_is_terminal(int fd) { return isatty(fd) != 0; }

bool is_regular_file(int fd) {
    struct stat state {};
    return fstat(fd, &state) == 0 && S_ISREG(state.st_mode);
}

// What a read or a write meets first, by DOS's rule: success when the transfer goes on.
DosStatus refusal_of_transfer(const OpenHandle* handle, Transfer transfer) {
    const std::optional<OpenAccess> access = handle == nullptr ? std::nullopt : std::optional(handle->access);
    const std::uint16_t error = platform::refusal_of_transfer(access, transfer);
    return error == 0 ? DosStatus{} : answer_dos_error(error);
}

// The open of the path that start_open found: its refusal, a device, or an existing file.
DosOpenAnswer open_looked_up(const OpenStart& start, OpenAccess access) {
    if (!start.refusal.ok()) {
        return {start.refusal, 0};
    }
    if (start.path.target == PathTarget::device) {
        return open_device(start.handle, start.path.device, access);
    }
    return open_existing_file(start.handle, start.path, access, Existing::keep);
}

}  // namespace

}  // namespace platform::host

namespace platform {

using host::HandleKind;
using host::OpenHandle;

DosOpenAnswer dos_open(std::string_view path, OpenAccess access) {
    host::settle_previous_call(host::NextCall::open);
    host::KeptCreation kept = host::take_kept_creation();
    if (kept.fd.valid()) {
        host::check_termination_request();
        host::ignore_file_size_signal();
        if (const std::optional<DosOpenAnswer> answer = host::open_kept_creation(path, access, kept)) {
            return *answer;
        }
        // Any other open lets the kept descriptor go first, so that its close cannot take this
        // open's lock with it.
        kept = host::KeptCreation{};
    }
    host::check_termination_request();
    host::ignore_file_size_signal();
    host::StoredSpelling stored = host::StoredSpelling::unknown;
    if (const std::optional<Handle> handle = host::free_handle()) {
        if (const std::optional<DosOpenAnswer> answer = host::open_as_stored(*handle, path, access, stored)) {
            return *answer;
        }
    }
    // Beneath the held folder, the directory index answers for the name's other spellings.
    std::optional<host::ResolvedHostPath> held =
        stored == host::StoredSpelling::missing_beneath_hold ? host::resolve_in_held_folder(path) : std::nullopt;
    host::OpenStart start = host::start_open(path, PathUse::open, std::move(held), stored);
    const DosOpenAnswer answer = host::open_looked_up(start, access);
    // The open's answer given, the folder of a name it found missing in its stored spelling may
    // be held for the next members.
    if (stored != host::StoredSpelling::unknown) {
        host::hold_folder_of(start.path);
    }
    if (start.path.target == PathTarget::missing && answer.status.error == dos_error::file_not_found) {
        host::host_file_state().missing_name =
            host::MissingName{.dos_path = std::string(path), .resolved = std::move(start.path)};
    }
    return answer;
}

DosOpenAnswer dos_create(std::string_view path) {
    host::settle_previous_call(host::NextCall::create);
    std::optional<host::MissingName> missing = std::exchange(host::host_file_state().missing_name, std::nullopt);
    std::optional<host::ResolvedHostPath> looked_up;
    if (missing && missing->dos_path == path) {
        looked_up = std::move(missing->resolved);
    }
    const host::OpenStart start = host::start_open(path, PathUse::create, std::move(looked_up));
    if (!start.refusal.ok()) {
        return {start.refusal, 0};
    }
    switch (start.path.target) {
        case PathTarget::device:
            return host::open_device(start.handle, start.path.device, OpenAccess::read_write);
        case PathTarget::file:
            return host::open_existing_file(start.handle, start.path, OpenAccess::read_write, host::Existing::cut);
        default:
            break;
    }
    return host::create_new_file(start.handle, start.path);
}

// Not checked for a termination request, like dos_write and dos_seek_to_end: the end step closes
// the files with them after the request.
DosStatus dos_close(Handle handle) {
    host::settle_previous_call();
    OpenHandle* open_handle = host::find_handle(handle);
    if (open_handle == nullptr) {
        return host::answer_dos_error(dos_error::invalid_handle);
    }
    switch (open_handle->kind) {
        case HandleKind::disk:
            return host::close_disk(*open_handle);
        case HandleKind::standard:
            // The descriptor stays open for the console output that may still follow.
            if (open_handle->standard_fd == STDOUT_FILENO) {
                host::flush_console_output();
            }
            break;
        case HandleKind::terminal:
            (void)open_handle->fd.close();
            break;
        default:
            break;
    }
    *open_handle = OpenHandle{};
    return {};
}

namespace {

// Answers a read that the quick way of dos_read leaves: one of a device, or one of a disk file
// that needs the host or that DOS refuses. Kept apart so that the quick way stays small.
[[gnu::noinline]] DosCountAnswer read_generally(Handle handle, std::span<std::uint8_t> buffer) {
    OpenHandle* open_handle = host::find_handle(handle);
    if (const DosStatus refusal = host::refusal_of_transfer(open_handle, Transfer::read); !refusal.ok()) {
        return {refusal, 0};
    }
    switch (open_handle->kind) {
        case HandleKind::disk:
            return host::read_disk(*open_handle, buffer);
        case HandleKind::standard:
            return host::read_waiting(open_handle->standard_fd, buffer,
                                      host::is_regular_file(open_handle->standard_fd)
                                          ? host::FailingUnit::disk
                                          : host::FailingUnit::character_device);
        case HandleKind::terminal:
            return host::read_waiting(open_handle->fd.get(), buffer, host::FailingUnit::character_device);
        case HandleKind::null_device:
            return {};
        case HandleKind::absent_device:
        case HandleKind::closed:
            break;
    }
    return {host::answer_critical_error(critical_code::not_ready, host::FailingUnit::character_device), 0};
}

// Answers a write that the quick way of dos_write leaves: one to a device, a cut, or one to a
// disk file that needs the host or that DOS refuses. Kept apart so that the quick way stays small.
[[gnu::noinline]] DosCountAnswer write_generally(Handle handle, std::span<const std::uint8_t> bytes) {
    OpenHandle* open_handle = host::find_handle(handle);
    if (const DosStatus refusal = host::refusal_of_transfer(open_handle, Transfer::write); !refusal.ok()) {
        return {refusal, 0};
    }
    const auto all = static_cast<std::uint16_t>(bytes.size());
    switch (open_handle->kind) {
        case HandleKind::disk:
            return bytes.empty() ? host::cut_disk_file(*open_handle) : host::write_disk(*open_handle, bytes);
        case HandleKind::standard:
            // Standard output shares one stream with direct console output, so that the two stay
            // in order, and answers as DOS would; other output that cannot be written is dropped
            // quietly.
            open_handle->written = true;
            if (open_handle->standard_fd == STDOUT_FILENO) {
                return host::answer_standard_output_write(host::write_standard_output(bytes), bytes.size());
            } else {
                host::flush_console_output();
                host::write_quietly(open_handle->standard_fd, bytes);
            }
            return {{}, all};
        case HandleKind::terminal:
            host::flush_console_output();
            host::write_quietly(open_handle->fd.get(), bytes);
            return {{}, all};
        case HandleKind::null_device:
            return {{}, all};
        case HandleKind::absent_device:
        case HandleKind::closed:
            break;
    }
    return {host::answer_critical_error(critical_code::not_ready, host::FailingUnit::character_device), 0};
}

}  // namespace

DosCountAnswer dos_read(Handle handle, std::span<std::uint8_t> buffer) {
    host::settle_previous_call();
    host::check_termination_request();
    buffer = transfer_part(buffer);
    // Most reads go to a disk file open for reading and find their bytes read ahead already.
    if (OpenHandle* disk = host::find_disk_handle(handle, OpenAccess::write);
        disk != nullptr && host::read_from_block(*disk, buffer)) {
        return {{}, static_cast<std::uint16_t>(buffer.size())};
    }
    return read_generally(handle, buffer);
}

namespace {

// A write that the quickest way of dos_write leaves: the gate first, then the writes that fit in
// the bytes a disk file gathers, then the general way. A write of no bytes cuts the file and
// takes the general way.
[[gnu::noinline]] DosCountAnswer write_after_gate(Handle handle, std::span<const std::uint8_t> bytes) {
    host::settle_previous_call();
    if (OpenHandle* disk = host::find_disk_handle(handle, OpenAccess::read);
        disk != nullptr && !bytes.empty() && host::write_into_block(*disk, bytes)) {
        return {{}, static_cast<std::uint16_t>(bytes.size())};
    }
    return write_generally(handle, bytes);
}

}  // namespace

DosCountAnswer dos_write(Handle handle, std::span<const std::uint8_t> bytes) {
    bytes = transfer_part(bytes);
    // Most writes go to a disk file open for writing, from the place right after the bytes it
    // gathers, with nothing left by the previous call to settle at the gate: they are only counted
    // in, with no call of any kind on the way.
    if (OpenHandle* disk = host::find_disk_handle(handle, OpenAccess::read);
        disk != nullptr && !host::carried_state_waits(host::host_file_state()) &&
        host::write_in_place(*disk, bytes)) {
        return {{}, static_cast<std::uint16_t>(bytes.size())};
    }
    return write_after_gate(handle, bytes);
}

DosSeekAnswer dos_seek_to_end(Handle handle) {
    host::settle_previous_call();
    OpenHandle* open_handle = host::find_handle(handle);
    if (open_handle == nullptr) {
        return {host::answer_dos_error(dos_error::invalid_handle), 0};
    }
    switch (open_handle->kind) {
        case HandleKind::disk: {
            if (const DosStatus status = host::flush_for(*open_handle, host::Work::write); !status.ok()) {
                return {status, 0};
            }
            if (open_handle->exclusive && open_handle->alone) {
                // The handle's own count tells the size (see OpenHandle::known_size).
                open_handle->position = std::max(open_handle->known_size, open_handle->position);
                open_handle->size_seen = true;
                open_handle->seen_size = open_handle->position;
                open_handle->seen_unit = open_handle->unit;
                return {{}, static_cast<std::uint32_t>(open_handle->position)};
            }
            struct stat state {};
            if (fstat(open_handle->fd.get(), &state) != 0) {
                return {host::answer_host_error(errno, host::Work::read, host::FailingUnit::disk), 0};
            }
            open_handle->position = static_cast<std::uint64_t>(state.st_size);
            open_handle->size_seen = true;
            open_handle->seen_size = open_handle->position;
            open_handle->seen_unit = state.st_blksize > 0 ? static_cast<std::uint64_t>(state.st_blksize) : 1;
            // DOS's file positions have 32 bits.
            return {{}, static_cast<std::uint32_t>(open_handle->position)};
        }
        case HandleKind::standard: {
            if (open_handle->standard_fd == STDOUT_FILENO) {
                host::flush_console_output();
            }
            const off_t end = lseek(open_handle->standard_fd, 0, SEEK_END);
            return {{}, end < 0 ? 0 : static_cast<std::uint32_t>(end)};
        }
        default:
            // A character device has no position.
            return {{}, 0};
    }
}

DosDeviceInfoAnswer dos_get_device_info(Handle handle) {
    host::settle_previous_call();
    const OpenHandle* open_handle = host::find_handle(handle);
    if (open_handle == nullptr) {
        return {host::answer_dos_error(dos_error::invalid_handle), 0};
    }
    const std::uint16_t raw = open_handle->raw ? device_bit::raw_mode : 0;
    switch (open_handle->kind) {
        case HandleKind::disk:
            return {{}, disk_file_information(open_handle->drive, open_handle->written)};
        case HandleKind::standard: {
            struct stat state {};
            if (fstat(open_handle->standard_fd, &state) != 0) {
                return {host::answer_dos_error(dos_error::invalid_handle), 0};
            }
            if (S_ISREG(state.st_mode)) {
                return {{}, disk_file_information(host::current_drive, open_handle->written)};
            }
            if (host::standard_is_terminal(open_handle->standard_fd)) {
                return {{}, static_cast<std::uint16_t>(device_information(DosDevice::con) | raw)};
            }
            return {{}, static_cast<std::uint16_t>(host::other_character_device_info | raw)};
        }
        case HandleKind::terminal:
            return {{}, static_cast<std::uint16_t>(device_information(DosDevice::con) | raw)};
        case HandleKind::null_device:
            return {{}, static_cast<std::uint16_t>(device_information(DosDevice::nul) | raw)};
        case HandleKind::absent_device:
        case HandleKind::closed:
            break;
    }
    return {{}, static_cast<std::uint16_t>(device_information(open_handle->named_device) | raw)};
}

DosStatus dos_set_device_info(Handle handle, std::uint16_t info) {
    host::settle_previous_call();
    host::check_termination_request();
    OpenHandle* open_handle = host::find_handle(handle);
    if (open_handle == nullptr) {
        return host::answer_dos_error(dos_error::invalid_handle);
    }
    if (const std::uint16_t error = refusal_of_device_info_change(dos_get_device_info(handle).info); error != 0) {
        return host::answer_dos_error(error);
    }
    open_handle->raw = (info & device_bit::raw_mode) != 0;
    return {};
}

std::uint8_t dos_current_drive() {
    host::settle_previous_call();
    host::check_termination_request();
    return host::current_drive;
}

DosDirectoryAnswer dos_current_directory(std::uint8_t drive) {
    host::settle_previous_call();
    host::check_termination_request();
    const std::uint8_t letter = drive == 0 ? host::current_drive : static_cast<std::uint8_t>(drive - 1);
    if (letter >= 26 || host::drive_directory(letter) < 0) {
        return {host::answer_dos_error(dos_error::invalid_drive), {}};
    }
    return {{}, {}};
}

}  // namespace platform
