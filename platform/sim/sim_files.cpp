// The simulated machine's DOS file services (files.h) over its drives, devices and handles.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/files.h"
#include "sim_internal.h"

namespace platform::sim {
namespace {

// The room left for a file to grow by wanted bytes on its drive.
std::size_t room_for(const SimDrive& drive, std::size_t wanted) {
    return drive.free_bytes ? std::min(wanted, *drive.free_bytes) : wanted;
}

void take_room(SimDrive& drive, std::size_t bytes) {
    if (drive.free_bytes) {
        *drive.free_bytes -= std::min(bytes, *drive.free_bytes);
    }
}

void give_room(SimDrive& drive, std::size_t bytes) {
    if (drive.free_bytes) {
        *drive.free_bytes += bytes;
    }
}

SimDrive& drive_of(SimFiles& files, const SimOpenFile& entry) {
    const auto drive = files.drives.find(entry.drive);
    if (drive == files.drives.end()) {
        throw std::logic_error("the test took away the drive of an open file");
    }
    return drive->second;
}

SimFile& file_of(SimFiles& files, const SimOpenFile& entry) {
    SimDrive& drive = drive_of(files, entry);
    const auto file = drive.files.find(entry.path);
    if (file == drive.files.end()) {
        throw std::logic_error("the test took away an open file");
    }
    return file->second;
}

// What DOS's rules on opening need to know of a simulated file.
EntryFacts facts_of_file(const SimFile& file) {
    Holder holder = Holder::nobody;
    switch (file.locked) {
        case OtherProcessLock::none:
            break;
        case OtherProcessLock::sharing:
            holder = Holder::sharing;
            break;
        case OtherProcessLock::lock:
            holder = Holder::lock;
            break;
    }
    return {EntryKind::file, file.read_only ? Writable::read_only : Writable::yes, holder};
}

// A character device other than the console and NUL: not ready unless a test made it ready.
SimCharacterDevice* ready_device(SimFiles& files, DosDevice device) {
    SimCharacterDevice& state = files.devices[device];
    return state.ready ? &state : nullptr;
}

SimOpenFile device_entry(DosDevice device, OpenAccess access) {
    SimOpenFile entry;
    entry.kind = OpenKind::device;
    entry.device = device;
    entry.access = access;
    entry.device_info = device_information(device);
    return entry;
}

SimOpenFile disk_entry(char drive, std::string key, OpenAccess access) {
    SimOpenFile entry;
    entry.kind = OpenKind::disk_file;
    entry.drive = drive;
    entry.path = std::move(key);
    entry.access = access;
    return entry;
}

// A handle call's log entry, naming the file the handle refers to.
Call handle_call(std::string service, Handle handle, std::size_t count) {
    Call call{std::move(service), handle, "", count, 0};
    if (const SimOpenFile* entry = open_file_of(machine().files, handle)) {
        call.path = entry_path(*entry);
    }
    return call;
}

// Answers a handle call from an armed fault; nothing when none is due.
std::optional<DosStatus> answer_fault(Call& call) {
    auto fault = take_fault(call.service, call.handle, call.path);
    if (!fault) {
        return std::nullopt;
    }
    return fail_call(call, fault->status, fault->extended);
}

DosOpenAnswer finish_open(Call& call, std::optional<Handle> handle) {
    if (!handle) {
        const DosStatus status = fail_call(call, dos_failure(dos_error::too_many_open_files));
        log_call(call);
        return {status, 0};
    }
    call.handle = *handle;
    log_call(call);
    return {DosStatus{}, *handle};
}

DosOpenAnswer failed_open(Call& call, DosStatus status, std::optional<ExtendedError> extended = {}) {
    const DosStatus answer = fail_call(call, status, extended);
    log_call(call);
    return {answer, 0};
}

bool has_free_handle(const SimFiles& files) {
    return std::find(files.handles.begin(), files.handles.end(), std::nullopt) != files.handles.end();
}

// What an open or a create meets before the entry: a fault armed for it, a handle table without
// a free handle, then a path that names nothing the call can use. Nothing when the call goes on.
std::optional<DosOpenAnswer> refuse_open_early(Call& call, const ResolvedSimPath& resolved, PathUse use) {
    if (auto fault = take_fault(call.service, std::nullopt, resolved.canonical)) {
        return failed_open(call, fault->status, fault->extended);
    }
    if (!has_free_handle(machine().files)) {
        return failed_open(call, dos_failure(dos_error::too_many_open_files));
    }
    if (const std::uint16_t error = refusal_of_path(resolved.target, use); error != 0) {
        return failed_open(call, dos_failure(error));
    }
    return std::nullopt;
}

// Opens an existing file unless DOS's rules refuse it for this access.
std::optional<DosOpenAnswer> refuse_file(Call& call, const SimFile& file, OpenAccess access) {
    const std::optional<DosRefusal> refusal = refusal_of_open(facts_of_file(file), access);
    if (!refusal) {
        return std::nullopt;
    }
    return failed_open(call, dos_failure(refusal->error), extended_error_for(refusal->extended));
}

// Copies bytes from position on into the buffer and moves the position past them.
std::uint16_t read_bytes(std::span<std::uint8_t> buffer, const std::string& from, std::size_t& position) {
    const std::size_t count = position < from.size() ? std::min(buffer.size(), from.size() - position) : 0;
    std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
    position += count;
    return static_cast<std::uint16_t>(count);
}

// A write of nothing to a disk file: DOS makes the file end at the position, cutting it off (or
// lengthening it with zero bytes, where the disk has room).
void set_file_end(SimDrive& drive, std::string& contents, std::size_t position) {
    if (position < contents.size()) {
        give_room(drive, contents.size() - position);
        contents.resize(position);
    } else if (position > contents.size() &&
               room_for(drive, position - contents.size()) == position - contents.size()) {
        take_room(drive, position - contents.size());
        contents.resize(position, '\0');
    }
}

// Writes bytes at the position of a disk file as far as the disk has room; answers how many
// went in. Only bytes that make the file longer take room.
std::size_t write_into_file(SimDrive& drive, std::string& contents, std::size_t position,
                            std::span<const std::uint8_t> bytes) {
    const std::size_t size = contents.size();
    const std::size_t gap = position > size ? position - size : 0;
    const std::size_t end = position + bytes.size();
    const std::size_t growth = end > std::max(position, size) ? end - std::max(position, size) : 0;
    const std::size_t room = room_for(drive, gap + growth);
    if (room < gap) {
        return 0;
    }
    const std::size_t count = bytes.size() - (gap + growth - room);
    contents.resize(std::max(size, position + count), '\0');
    std::copy_n(bytes.begin(), count, contents.begin() + static_cast<std::ptrdiff_t>(position));
    take_room(drive, room);
    return count;
}

// A DOS read of the console: each key's character code is one byte. In cooked mode the read
// ends after a CR, as a line read does.
// FIXME: an extended key gives only its 0 (DOS hands out the scan code as a second byte), and
// cooked mode neither echoes nor edits the line; no program here reads the console this way.
std::uint16_t read_console(const SimOpenFile& entry, std::span<std::uint8_t> buffer) {
    const bool raw = (entry.device_info & device_bit::raw_mode) != 0;
    std::size_t count = 0;
    while (count < buffer.size()) {
        const KeyPress key = take_typed_key(machine().keyboard, "a DOS read of the console");
        buffer[count++] = key.character;
        if (!raw && key.character == '\r') {
            break;
        }
    }
    return static_cast<std::uint16_t>(count);
}

void write_console(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        show_on_console(machine().console, byte);
    }
}

// Answers a read or write that failed: the call is logged with its error, and nothing moved.
DosCountAnswer refuse_transfer(Call& call, DosStatus status) {
    const DosStatus answer = fail_call(call, status);
    log_call(call);
    return DosCountAnswer{answer, 0};
}

// What a read or write meets first, in this order: a fault injected for the call, a handle that
// is not open, and a handle opened only for the other direction. Nothing when the call goes on.
std::optional<DosCountAnswer> refuse_transfer_early(Call& call, const SimOpenFile* entry, Transfer transfer) {
    if (auto answer = answer_fault(call)) {
        log_call(call);
        return DosCountAnswer{*answer, 0};
    }
    const std::optional<OpenAccess> access = entry == nullptr ? std::nullopt : std::optional(entry->access);
    if (const std::uint16_t error = refusal_of_transfer(access, transfer); error != 0) {
        return refuse_transfer(call, dos_failure(error));
    }
    return std::nullopt;
}

}  // namespace
}  // namespace platform::sim

namespace platform {

using sim::Call;
using sim::machine;

DosOpenAnswer dos_open(std::string_view path, OpenAccess access) {
    sim::SimFiles& files = machine().files;
    Call call{"open", 0, std::string(path), 0, 0};
    const sim::ResolvedSimPath resolved = sim::resolve_path(files, path);
    if (auto refused = sim::refuse_open_early(call, resolved, PathUse::open)) {
        return *refused;
    }
    if (resolved.target == PathTarget::device) {
        return sim::finish_open(call, sim::open_handle(files, sim::device_entry(resolved.device, access)));
    }
    const sim::SimFile& file = files.drives.at(resolved.drive).files.at(resolved.key);
    if (auto refused = sim::refuse_file(call, file, access)) {
        return *refused;
    }
    return sim::finish_open(call, sim::open_handle(files, sim::disk_entry(resolved.drive, resolved.key, access)));
}

DosOpenAnswer dos_create(std::string_view path) {
    sim::SimFiles& files = machine().files;
    Call call{"create", 0, std::string(path), 0, 0};
    const sim::ResolvedSimPath resolved = sim::resolve_path(files, path);
    if (auto refused = sim::refuse_open_early(call, resolved, PathUse::create)) {
        return *refused;
    }
    if (resolved.target == PathTarget::device) {
        return sim::finish_open(call, sim::open_handle(files, sim::device_entry(resolved.device,
                                                                                OpenAccess::read_write)));
    }
    sim::SimDrive& drive = files.drives.at(resolved.drive);
    const auto existing = drive.files.find(resolved.key);
    if (existing != drive.files.end()) {
        sim::SimFile& file = existing->second;
        if (auto refused = sim::refuse_file(call, file, OpenAccess::read_write)) {
            return *refused;
        }
        sim::give_room(drive, file.bytes.size());
        file.bytes.clear();
    } else {
        drive.files.emplace(resolved.key, sim::SimFile{});
    }
    return sim::finish_open(call, sim::open_handle(files, sim::disk_entry(resolved.drive, resolved.key,
                                                                          OpenAccess::read_write)));
}

DosStatus dos_close(Handle handle) {
    sim::SimFiles& files = machine().files;
    Call call = sim::handle_call("close", handle, 0);
    if (auto answer = sim::answer_fault(call)) {
        sim::log_call(call);
        return *answer;
    }
    if (!sim::open_file_of(files, handle)) {
        const DosStatus status = sim::fail_call(call, sim::dos_failure(dos_error::invalid_handle));
        sim::log_call(call);
        return status;
    }
    sim::close_handle(files, handle);
    sim::log_call(call);
    return {};
}

DosCountAnswer dos_read(Handle handle, std::span<std::uint8_t> buffer) {
    sim::SimFiles& files = machine().files;
    buffer = transfer_part(buffer);
    Call call = sim::handle_call("read", handle, buffer.size());
    sim::SimOpenFile* entry = sim::open_file_of(files, handle);
    if (auto refused = sim::refuse_transfer_early(call, entry, Transfer::read)) {
        return *refused;
    }
    std::uint16_t count = 0;
    switch (entry->kind) {
        case sim::OpenKind::disk_file: {
            std::size_t position = entry->position;
            count = sim::read_bytes(buffer, sim::file_of(files, *entry).bytes, position);
            entry->position = static_cast<std::uint32_t>(position);
            break;
        }
        case sim::OpenKind::redirected_input: {
            sim::SimConsole& console = machine().console;
            count = sim::read_bytes(buffer, console.redirected_input, console.redirected_input_position);
            break;
        }
        case sim::OpenKind::redirected_output:
            return sim::refuse_transfer(call, sim::dos_failure(dos_error::access_denied));
        case sim::OpenKind::device:
            if (entry->device == DosDevice::con) {
                count = sim::read_console(*entry, buffer);
            } else if (entry->device == DosDevice::nul) {
                count = 0;
            } else if (sim::SimCharacterDevice* device = sim::ready_device(files, entry->device)) {
                std::size_t position = 0;
                count = sim::read_bytes(buffer, device->input, position);
                device->input.erase(0, position);
            } else {
                return sim::refuse_transfer(call, sim::character_device_failure(critical_code::not_ready));
            }
            break;
    }
    sim::log_call(call);
    return {DosStatus{}, count};
}

// The same call as dos_read. A disk file's bytes are handed out from a copy of the machine's own
// and the program's buffer is overwritten, so that a program that looked in its buffer, or at
// the bytes after its next call on the handle, would see other bytes; the host hands them out
// from its block read ahead. Reads that go on one after the other lay their copies one after the
// other in a room of a few blocks, as the host's block holds them, and a run that fills the room
// starts again at its beginning, so that a program that looked at bytes it was not promised
// would see other bytes.
DosReadView dos_read_in_place(Handle handle, std::span<std::uint8_t> buffer) {
    constexpr std::size_t read_run_room = 2048;
    sim::SimOpenFile* before = sim::open_file_of(machine().files, handle);
    const std::uint32_t start = before == nullptr ? 0 : before->position;
    const DosCountAnswer answer = dos_read(handle, buffer);
    sim::SimOpenFile* entry = sim::open_file_of(machine().files, handle);
    if (!answer.status.ok() || entry == nullptr || entry->kind != sim::OpenKind::disk_file) {
        return {answer.status, std::span<const std::uint8_t>(buffer.data(), answer.count)};
    }
    std::vector<std::uint8_t>& run = entry->read_view;
    run.reserve(read_run_room);
    if (start != entry->read_run_end || run.size() + answer.count > read_run_room) {
        run.clear();
    }
    const std::size_t from = run.size();
    run.insert(run.end(), buffer.begin(), buffer.begin() + answer.count);
    entry->read_run_end = entry->position;
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0xFF});
    return {answer.status, std::span<const std::uint8_t>(run).subspan(from), read_run_room - run.size()};
}

// A disk file open for writing always has a place, filled with FFh bytes, so that a program that
// wrote elsewhere would write those; the write from it copies as from any buffer. The place has
// room for two writes of the size, so that a program goes on in it once and then asks again.
std::span<std::uint8_t> dos_write_place(Handle handle, std::size_t size) {
    sim::SimOpenFile* entry = sim::open_file_of(machine().files, handle);
    if (entry == nullptr || entry->kind != sim::OpenKind::disk_file || entry->access == OpenAccess::read) {
        return {};
    }
    entry->write_place.assign(2 * size, std::uint8_t{0xFF});
    return entry->write_place;
}

DosCountAnswer dos_write(Handle handle, std::span<const std::uint8_t> bytes) {
    sim::SimFiles& files = machine().files;
    bytes = transfer_part(bytes);
    Call call = sim::handle_call("write", handle, bytes.size());
    sim::SimOpenFile* entry = sim::open_file_of(files, handle);
    if (auto refused = sim::refuse_transfer_early(call, entry, Transfer::write)) {
        return *refused;
    }
    std::size_t count = bytes.size();
    switch (entry->kind) {
        case sim::OpenKind::disk_file: {
            sim::SimDrive& drive = sim::drive_of(files, *entry);
            std::string& contents = sim::file_of(files, *entry).bytes;
            if (bytes.empty()) {
                sim::set_file_end(drive, contents, entry->position);
            } else {
                count = sim::write_into_file(drive, contents, entry->position, bytes);
                entry->position += static_cast<std::uint32_t>(count);
            }
            entry->written = true;
            break;
        }
        case sim::OpenKind::redirected_output:
            machine().console.redirected_output.append(bytes.begin(), bytes.end());
            entry->written = true;
            break;
        case sim::OpenKind::redirected_input:
            return sim::refuse_transfer(call, sim::dos_failure(dos_error::access_denied));
        case sim::OpenKind::device:
            if (entry->device == DosDevice::con) {
                sim::write_console(bytes);
            } else if (entry->device == DosDevice::nul) {
                // NUL takes everything.
            } else if (sim::SimCharacterDevice* device = sim::ready_device(files, entry->device)) {
                device->output.append(bytes.begin(), bytes.end());
            } else {
                return sim::refuse_transfer(call, sim::character_device_failure(critical_code::not_ready));
            }
            break;
    }
    sim::log_call(call);
    return {DosStatus{}, static_cast<std::uint16_t>(count)};
}

DosSeekAnswer dos_seek_to_end(Handle handle) {
    sim::SimFiles& files = machine().files;
    Call call = sim::handle_call("seek_end", handle, 0);
    if (auto answer = sim::answer_fault(call)) {
        sim::log_call(call);
        return {*answer, 0};
    }
    sim::SimOpenFile* entry = sim::open_file_of(files, handle);
    if (!entry) {
        const DosStatus status = sim::fail_call(call, sim::dos_failure(dos_error::invalid_handle));
        sim::log_call(call);
        return {status, 0};
    }
    switch (entry->kind) {
        case sim::OpenKind::disk_file:
            entry->position = static_cast<std::uint32_t>(sim::file_of(files, *entry).bytes.size());
            break;
        case sim::OpenKind::redirected_output:
            entry->position = static_cast<std::uint32_t>(machine().console.redirected_output.size());
            break;
        case sim::OpenKind::redirected_input:
            entry->position = static_cast<std::uint32_t>(machine().console.redirected_input.size());
            break;
        case sim::OpenKind::device:
            // A character device has no position: DOS answers 0.
            break;
    }
    sim::log_call(call);
    return {DosStatus{}, entry->position};
}

DosDeviceInfoAnswer dos_get_device_info(Handle handle) {
    sim::SimFiles& files = machine().files;
    Call call = sim::handle_call("get_device_info", handle, 0);
    if (auto answer = sim::answer_fault(call)) {
        sim::log_call(call);
        return {*answer, 0};
    }
    const sim::SimOpenFile* entry = sim::open_file_of(files, handle);
    if (!entry) {
        const DosStatus status = sim::fail_call(call, sim::dos_failure(dos_error::invalid_handle));
        sim::log_call(call);
        return {status, 0};
    }
    std::uint16_t info = entry->device_info;
    if (entry->kind != sim::OpenKind::device) {
        // A disk file: the drive number (0 = A) in the low bits, and bit 6 until it is written.
        // A redirected standard handle is taken to be a file on drive C.
        const char drive = entry->kind == sim::OpenKind::disk_file ? entry->drive : 'C';
        info = disk_file_information(static_cast<std::uint8_t>(drive - 'A'), entry->written);
    }
    call.count = info;
    sim::log_call(call);
    return {DosStatus{}, info};
}

DosStatus dos_set_device_info(Handle handle, std::uint16_t info) {
    sim::SimFiles& files = machine().files;
    Call call = sim::handle_call("set_device_info", handle, info);
    if (auto answer = sim::answer_fault(call)) {
        sim::log_call(call);
        return *answer;
    }
    sim::SimOpenFile* entry = sim::open_file_of(files, handle);
    DosStatus status;
    if (!entry) {
        status = sim::fail_call(call, sim::dos_failure(dos_error::invalid_handle));
    } else if (entry->kind != sim::OpenKind::device) {
        status = sim::fail_call(call, sim::dos_failure(dos_error::invalid_function));
    } else {
        // Only the low byte can be set, and a device stays a device.
        entry->device_info = static_cast<std::uint16_t>((entry->device_info & 0xFF00) | (info & 0x00FF) |
                                                        device_bit::character_device);
    }
    sim::log_call(call);
    return status;
}

std::uint8_t dos_current_drive() {
    sim::log_call(Call{"current_drive", 0, "", 0, 0});
    return static_cast<std::uint8_t>(machine().files.current_drive - 'A');
}

DosDirectoryAnswer dos_current_directory(std::uint8_t drive) {
    sim::SimFiles& files = machine().files;
    Call call{"current_directory", drive, "", 0, 0};
    if (auto fault = sim::take_fault("current_directory", drive, "")) {
        const DosStatus status = sim::fail_call(call, fault->status, fault->extended);
        sim::log_call(call);
        return {status, ""};
    }
    const char letter = drive == 0 ? files.current_drive : static_cast<char>('A' + drive - 1);
    const auto found = drive <= 26 ? files.drives.find(letter) : files.drives.end();
    if (found == files.drives.end()) {
        const DosStatus status = sim::fail_call(call, sim::dos_failure(dos_error::invalid_drive));
        sim::log_call(call);
        return {status, ""};
    }
    call.path = std::string(1, letter) + ":";
    sim::log_call(call);
    return {DosStatus{}, found->second.current_directory};
}

}  // namespace platform
