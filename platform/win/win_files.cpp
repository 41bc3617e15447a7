// The Windows machine's DOS file services (files.h): the handle table over Win32 file handles.
#include <algorithm>

#include "platform/files.h"
#include "win_paths.h"

namespace platform::win {
namespace {

// The device word of a standard handle that is neither a disk file nor the console (a pipe, NUL).
constexpr std::uint16_t other_character_device_info = 0x0080;

OpenFile* find_handle(Handle handle) {
    WinFiles& files = machine().files;
    if (handle >= files.handles.size() || files.handles[handle].kind == HandleKind::closed) {
        return nullptr;
    }
    return &files.handles[handle];
}

std::optional<Handle> free_handle() {
    WinFiles& files = machine().files;
    for (Handle handle = 0; handle < files.handles.size(); ++handle) {
        if (files.handles[handle].kind == HandleKind::closed) {
            return handle;
        }
    }
    return std::nullopt;
}

HANDLE standard_handle_of(Handle handle) {
    static constexpr DWORD names[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    return GetStdHandle(names[handle]);
}

std::optional<FileIdentity> identity_of(HANDLE handle, DWORD* links = nullptr) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle, &information) == 0) {
        return std::nullopt;
    }
    if (links != nullptr) {
        *links = information.nNumberOfLinks;
    }
    return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

// Whether the program holds this file open already, under any name: a disk file of the table, or
// a file that a standard handle leads to.
bool open_in_this_program(const FileIdentity& identity) {
    for (const OpenFile& open : machine().files.handles) {
        if (open.kind == HandleKind::disk && open.identity == identity) {
            return true;
        }
        if (open.kind == HandleKind::standard && GetFileType(open.handle) == FILE_TYPE_DISK &&
            identity_of(open.handle) == identity) {
            return true;
        }
    }
    return false;
}

// What DOS's rules on opening need to know of an existing file, found without opening it for
// any access: its read-only attribute (or other names, which may lie anywhere: read-only too, for
// writing), and whether the program holds it already.
EntryFacts facts_of(const std::wstring& path) {
    EntryFacts facts;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        facts.writable = Writable::read_only;
    }
    const HANDLE probe =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        DWORD links = 1;
        const std::optional<FileIdentity> identity = identity_of(probe, &links);
        CloseHandle(probe);
        if (identity && open_in_this_program(*identity)) {
            facts.holder = Holder::this_program;
        }
        if (links > 1) {
            facts.writable = Writable::read_only;
        }
    }
    return facts;
}

DosOpenAnswer refuse(const DosRefusal& refusal) { return {answer_dos_error(refusal.error, refusal.extended), 0}; }

DosOpenAnswer place_handle(Handle handle, OpenFile open) {
    machine().files.handles[handle] = std::move(open);
    return {{}, handle};
}

DosOpenAnswer open_device(Handle handle, DosDevice device, OpenAccess access) {
    HandleKind kind = HandleKind::absent_device;
    if (device == DosDevice::nul) {
        kind = HandleKind::null_device;
    } else if (device == DosDevice::con) {
        kind = HandleKind::console;
    }
    return place_handle(handle, OpenFile(kind, INVALID_HANDLE_VALUE, access, device));
}

// The refusal a failed CreateFileW of an existing file stands for.
DosRefusal refusal_of_system_error(DWORD error) {
    switch (error) {
        case ERROR_SHARING_VIOLATION:
            return {dos_error::access_denied, extended_error::sharing_violation};
        case ERROR_LOCK_VIOLATION:
            return {dos_error::access_denied, extended_error::lock_violation};
        case ERROR_FILE_NOT_FOUND:
            return {dos_error::file_not_found, dos_error::file_not_found};
        case ERROR_PATH_NOT_FOUND:
            return {dos_error::path_not_found, dos_error::path_not_found};
        case ERROR_TOO_MANY_OPEN_FILES:
            return {dos_error::too_many_open_files, dos_error::too_many_open_files};
        default:
            return {dos_error::access_denied, dos_error::access_denied};
    }
}

// DOS's sharing for a program that asks for none (compatibility mode), as Windows's share flags:
// other readers may read a file being read, and nobody may touch a file being written. The lock
// over the whole file says the same to programs that lock rather than share.
DWORD share_flags(OpenAccess access) { return access == OpenAccess::read ? FILE_SHARE_READ : 0; }

DWORD desired_access(OpenAccess access) {
    switch (access) {
        case OpenAccess::read:
            return GENERIC_READ;
        case OpenAccess::write:
            return GENERIC_WRITE;
        case OpenAccess::read_write:
            break;
    }
    return GENERIC_READ | GENERIC_WRITE;
}

bool lock_whole_file(HANDLE handle, OpenAccess access) {
    OVERLAPPED from_start{};
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (access == OpenAccess::read ? 0 : LOCKFILE_EXCLUSIVE_LOCK);
    return LockFileEx(handle, flags, 0, MAXDWORD, MAXDWORD, &from_start) != 0;
}

// Opens an existing file (disposition OPEN_EXISTING) or a new one (CREATE_NEW) on Windows and
// gives it the handle.
DosOpenAnswer open_file(Handle handle, const ResolvedPath& resolved, OpenAccess access, DWORD disposition) {
    const HANDLE file = CreateFileW(resolved.windows_path.c_str(), desired_access(access), share_flags(access),
                                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        machine().files.trace.system_error = error;
        return refuse(refusal_of_system_error(error));
    }
    // DOS knows no links: a file reached through one, which may lie anywhere, is never written.
    if (access != OpenAccess::read && !leads_where_named(file, resolved)) {
        machine().files.trace.system_error = ERROR_CANT_ACCESS_FILE;
        CloseHandle(file);
        if (disposition == CREATE_NEW) {
            (void)DeleteFileW(resolved.windows_path.c_str());
        }
        return refuse({dos_error::access_denied, dos_error::access_denied});
    }
    if (!lock_whole_file(file, access)) {
        machine().files.trace.system_error = GetLastError();
        CloseHandle(file);
        return refuse({dos_error::access_denied, extended_error::lock_violation});
    }
    OpenFile open(HandleKind::disk, file, access);
    open.drive = resolved.drive;
    open.identity = identity_of(file).value_or(FileIdentity{});
    open.path = resolved.windows_path;
    return place_handle(handle, std::move(open));
}

// What an open or a create meets before the entry: a handle table without a free handle, then a
// path that names nothing the call can use. Nothing when the call goes on.
std::optional<DosOpenAnswer> refuse_early(const ResolvedPath& resolved, PathUse use) {
    if (!free_handle()) {
        return DosOpenAnswer{answer_dos_error(dos_error::too_many_open_files), 0};
    }
    if (const std::uint16_t error = refusal_of_path(resolved.target, use); error != 0) {
        machine().files.trace.system_error =
            resolved.target == PathTarget::missing ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        return DosOpenAnswer{answer_dos_error(error), 0};
    }
    return std::nullopt;
}

// DOS knows no links: a file is never written through a reparse point, which may lead out of
// the folder the DOS path names.
std::optional<DosOpenAnswer> refuse_reparse_point(const ResolvedPath& resolved, OpenAccess access) {
    if (access == OpenAccess::read || !resolved.through_reparse_point) {
        return std::nullopt;
    }
    machine().files.trace.system_error = ERROR_CANT_ACCESS_FILE;
    return DosOpenAnswer{answer_dos_error(dos_error::access_denied), 0};
}

// What an open and a create share: the path resolved, then the answer when the call ends before a
// file is opened (a refusal, or a device opened).
struct OpenStart {
    ResolvedPath resolved;
    Handle handle = 0;
    std::optional<DosOpenAnswer> answer;
};

OpenStart start_open(std::string_view path, PathUse use, OpenAccess access) {
    check_termination_request();
    OpenStart start{resolve_dos_path(path), 0, std::nullopt};
    if ((start.answer = refuse_early(start.resolved, use))) {
        return start;
    }
    start.handle = *free_handle();
    if (start.resolved.target == PathTarget::device) {
        start.answer = open_device(start.handle, start.resolved.device, access);
    } else {
        start.answer = refuse_reparse_point(start.resolved, access);
    }
    return start;
}

std::optional<DosOpenAnswer> refuse_existing(const ResolvedPath& resolved, OpenAccess access) {
    if (const std::optional<DosRefusal> refusal = refusal_of_open(facts_of(resolved.windows_path), access)) {
        machine().files.trace.system_error = ERROR_ACCESS_DENIED;
        return refuse(*refusal);
    }
    return std::nullopt;
}

bool is_space_error(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

DosCountAnswer write_disk(OpenFile& open, std::span<const std::uint8_t> bytes) {
    open.written = true;
    if (bytes.empty()) {
        if (SetEndOfFile(open.handle) == 0) {
            machine().files.trace.system_error = GetLastError();
            return {answer_dos_error(dos_error::access_denied), 0};
        }
        return {};
    }
    DWORD written = 0;
    if (WriteFile(open.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) == 0) {
        const DWORD error = GetLastError();
        machine().files.trace.system_error = error;
        if (!is_space_error(error)) {
            return {answer_critical(critical_code::write_fault, false), 0};
        }
    }
    // A count below the bytes given is DOS's word for a full disk.
    return {{}, static_cast<std::uint16_t>(written)};
}

DosCountAnswer read_file(HANDLE handle, std::span<std::uint8_t> buffer, bool character_device) {
    if (buffer.empty()) {
        return {};
    }
    flush_console_output();
    DWORD read = 0;
    if (ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) == 0) {
        const DWORD error = GetLastError();
        // The writer of a pipe went away: the input is at its end.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF || error == ERROR_NO_DATA) {
            return {};
        }
        machine().files.trace.system_error = error;
        return {answer_critical(critical_code::read_fault, character_device), 0};
    }
    return {{}, static_cast<std::uint16_t>(read)};
}

// A DOS read of the console: each key's character code is one byte; in cooked mode the read ends
// after a CR, as a line read does.
DosCountAnswer read_console(const OpenFile& open, std::span<std::uint8_t> buffer) {
    std::size_t count = 0;
    while (count < buffer.size()) {
        const KeyPress key = wait_for_key();
        buffer[count++] = key.character;
        if (!open.raw && key.character == '\r') {
            break;
        }
    }
    return {{}, static_cast<std::uint16_t>(count)};
}

std::uint16_t standard_device_info(const OpenFile& open) {
    const std::uint16_t raw = open.raw ? device_bit::raw_mode : 0;
    if (GetFileType(open.handle) == FILE_TYPE_DISK) {
        return disk_file_information(current_drive(), open.written);
    }
    if (is_console_handle(open.handle)) {
        return static_cast<std::uint16_t>(device_information(DosDevice::con) | raw);
    }
    return static_cast<std::uint16_t>(other_character_device_info | raw);
}

}  // namespace

void set_up_standard_handles(WinFiles& files) {
    for (Handle handle = 0; handle < 3; ++handle) {
        files.handles[handle] = OpenFile(HandleKind::standard, standard_handle_of(handle), OpenAccess::read_write);
    }
    files.handles[3] =
        OpenFile(HandleKind::absent_device, INVALID_HANDLE_VALUE, OpenAccess::read_write, DosDevice::aux);
    files.handles[4] =
        OpenFile(HandleKind::absent_device, INVALID_HANDLE_VALUE, OpenAccess::write, DosDevice::prn);
}

void close_all_files(WinFiles& files) {
    for (OpenFile& open : files.handles) {
        if (open.kind == HandleKind::disk) {
            CloseHandle(open.handle);
        }
        open = OpenFile{};
    }
}

bool is_console_handle(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetFileType(handle) == FILE_TYPE_CHAR &&
           GetConsoleMode(handle, &mode) != 0;
}

}  // namespace platform::win

namespace platform {

using win::HandleKind;
using win::OpenFile;

DosOpenAnswer dos_open(std::string_view path, OpenAccess access) {
    const win::OpenStart start = win::start_open(path, PathUse::open, access);
    if (start.answer) {
        return *start.answer;
    }
    if (auto refused = win::refuse_existing(start.resolved, access)) {
        return *refused;
    }
    return win::open_file(start.handle, start.resolved, access, OPEN_EXISTING);
}

DosOpenAnswer dos_create(std::string_view path) {
    const win::OpenStart start = win::start_open(path, PathUse::create, OpenAccess::read_write);
    if (start.answer) {
        return *start.answer;
    }
    const win::ResolvedPath& resolved = start.resolved;
    const Handle handle = start.handle;
    if (resolved.target == PathTarget::missing) {
        return win::open_file(handle, resolved, OpenAccess::read_write, CREATE_NEW);
    }
    if (auto refused = win::refuse_existing(resolved, OpenAccess::read_write)) {
        return *refused;
    }
    const DosOpenAnswer answer = win::open_file(handle, resolved, OpenAccess::read_write, OPEN_EXISTING);
    if (answer.status.ok()) {
        // DOS's create cuts an existing file to nothing.
        (void)SetEndOfFile(win::machine().files.handles[answer.handle].handle);
    }
    return answer;
}

DosStatus dos_close(Handle handle) {
    win::check_termination_request();
    OpenFile* open = win::find_handle(handle);
    if (open == nullptr) {
        return win::answer_dos_error(dos_error::invalid_handle);
    }
    if (open->kind == HandleKind::standard && handle == standard_output) {
        win::flush_console_output();
    }
    if (open->kind == HandleKind::disk) {
        CloseHandle(open->handle);
    }
    *open = OpenFile{};
    return {};
}

DosCountAnswer dos_read(Handle handle, std::span<std::uint8_t> buffer) {
    win::check_termination_request();
    buffer = transfer_part(buffer);
    OpenFile* open = win::find_handle(handle);
    if (const std::uint16_t error =
            refusal_of_transfer(open == nullptr ? std::nullopt : std::optional(open->access), Transfer::read);
        error != 0) {
        return {win::answer_dos_error(error), 0};
    }
    switch (open->kind) {
        case HandleKind::disk:
            return win::read_file(open->handle, buffer, false);
        case HandleKind::standard:
            if (win::is_console_handle(open->handle)) {
                return win::read_console(*open, buffer);
            }
            return win::read_file(open->handle, buffer, GetFileType(open->handle) != FILE_TYPE_DISK);
        case HandleKind::console:
            return win::read_console(*open, buffer);
        case HandleKind::null_device:
            return {};
        case HandleKind::absent_device:
        case HandleKind::closed:
            break;
    }
    return {win::answer_not_ready(), 0};
}

// Windows reads into the program's buffer; the bytes are handed out from there.
DosReadView dos_read_in_place(Handle handle, std::span<std::uint8_t> buffer) {
    const DosCountAnswer answer = dos_read(handle, buffer);
    return {answer.status, std::span<const std::uint8_t>(buffer.data(), answer.count)};
}

// Writes go from the program's own buffer.
std::span<std::uint8_t> dos_write_place(Handle, std::size_t) { return {}; }

DosCountAnswer dos_write(Handle handle, std::span<const std::uint8_t> bytes) {
    win::check_termination_request();
    bytes = transfer_part(bytes);
    OpenFile* open = win::find_handle(handle);
    if (const std::uint16_t error =
            refusal_of_transfer(open == nullptr ? std::nullopt : std::optional(open->access), Transfer::write);
        error != 0) {
        return {win::answer_dos_error(error), 0};
    }
    const auto all = static_cast<std::uint16_t>(bytes.size());
    switch (open->kind) {
        case HandleKind::disk:
            return win::write_disk(*open, bytes);
        case HandleKind::standard:
            open->written = true;
            if (handle == standard_output) {
                win::write_console_bytes(bytes);
            } else {
                win::flush_console_output();
                DWORD written = 0;
                (void)WriteFile(open->handle, bytes.data(), all, &written, nullptr);
            }
            return {{}, all};
        case HandleKind::console:
            win::write_console_bytes(bytes);
            return {{}, all};
        case HandleKind::null_device:
            return {{}, all};
        case HandleKind::absent_device:
        case HandleKind::closed:
            break;
    }
    return {win::answer_not_ready(), 0};
}

DosSeekAnswer dos_seek_to_end(Handle handle) {
    win::check_termination_request();
    OpenFile* open = win::find_handle(handle);
    if (open == nullptr) {
        return {win::answer_dos_error(dos_error::invalid_handle), 0};
    }
    if (open->kind != HandleKind::disk &&
        !(open->kind == HandleKind::standard && GetFileType(open->handle) == FILE_TYPE_DISK)) {
        return {};  // a character device has no position: DOS answers 0
    }
    LARGE_INTEGER position{};
    if (SetFilePointerEx(open->handle, LARGE_INTEGER{}, &position, FILE_END) == 0) {
        return {win::answer_dos_error(dos_error::access_denied), 0};
    }
    return {{}, static_cast<std::uint32_t>(std::min<LONGLONG>(position.QuadPart, 0xFFFFFFFF))};
}

DosDeviceInfoAnswer dos_get_device_info(Handle handle) {
    const OpenFile* open = win::find_handle(handle);
    if (open == nullptr) {
        return {win::answer_dos_error(dos_error::invalid_handle), 0};
    }
    const std::uint16_t raw = open->raw ? device_bit::raw_mode : 0;
    switch (open->kind) {
        case HandleKind::disk:
            return {{}, disk_file_information(open->drive, open->written)};
        case HandleKind::standard:
            return {{}, win::standard_device_info(*open)};
        case HandleKind::console:
        case HandleKind::null_device:
        case HandleKind::absent_device:
        case HandleKind::closed:
            break;
    }
    return {{}, static_cast<std::uint16_t>(device_information(open->device) | raw)};
}

DosStatus dos_set_device_info(Handle handle, std::uint16_t info) {
    win::check_termination_request();
    OpenFile* open = win::find_handle(handle);
    if (open == nullptr) {
        return win::answer_dos_error(dos_error::invalid_handle);
    }
    if (const std::uint16_t error = refusal_of_device_info_change(dos_get_device_info(handle).info); error != 0) {
        return win::answer_dos_error(error);
    }
    open->raw = (info & device_bit::raw_mode) != 0;
    return {};
}

std::uint8_t dos_current_drive() { return win::current_drive(); }

// Every drive's current directory is its root, as a drive of a folder has no other.
DosDirectoryAnswer dos_current_directory(std::uint8_t drive) {
    const std::uint8_t letter = drive == 0 ? win::current_drive() : static_cast<std::uint8_t>(drive - 1);
    if (letter >= 26) {
        return {win::answer_dos_error(dos_error::invalid_drive), {}};
    }
    return {{}, {}};
}

}  // namespace platform
