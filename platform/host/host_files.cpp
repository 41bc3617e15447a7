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
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "host_console.h"
#include "host_dos.h"
#include "host_files_internal.h"
#include "host_paths.h"
#include "host_signals.h"
#include "host_space_release.h"
#include "platform/files.h"

namespace platform::host {

FileTuning& file_tuning() {
    static FileTuning tuning;
    return tuning;
}

namespace {

// The device information word (function 44h, subfunction 00h) of a pipe, a socket or another
// character device of the host; DOS's own devices have the words of device_information.
constexpr std::uint16_t other_character_device_info = 0x0080;

enum class HandleKind : std::uint8_t {
    closed,
    standard,       // handles 0, 1 and 2: the process's descriptors 0, 1 and 2
    disk,           // a regular host file
    null_device,    // NUL
    terminal,       // CON: the controlling terminal
    absent_device,  // a device DOS names but the host lacks (AUX, PRN, LPTn, COMn): never ready
};

// What the handle's block holds: nothing, bytes read ahead from block_start on, or bytes written
// from block_start on that wait to go to the file.
enum class BlockUse : std::uint8_t { idle, reading, gathering };

struct OpenHandle {
    HandleKind kind = HandleKind::closed;
    int fd = -1;  // owned, except for the standard handles
    OpenAccess access = OpenAccess::read_write;
    std::uint8_t drive = current_drive;
    DosDevice named_device = DosDevice::none;  // the DOS device an absent device stands for
    bool raw = false;      // the raw-mode bit of a device
    bool written = false;  // a disk file has been written through this handle
    dev_t device = 0;      // the file, for the locks
    ino_t inode = 0;
    std::uint64_t position = 0;
    std::unique_ptr<std::uint8_t[]> block{};
    std::size_t block_bytes = 0;
    BlockUse use = BlockUse::idle;
    std::uint64_t block_start = 0;
    std::size_t block_fill = 0;
    bool can_reserve = true;        // the file system reserves space ahead (fallocate)
    std::uint64_t reserved_end = 0;  // space is reserved up to here
    bool bytes_written = false;     // a write with bytes has come through this handle
    bool known_empty = false;       // the file was empty at the open and nothing was written since
    bool created = false;           // the handle's file was made by this handle's create
    std::string entry{};            // a disk file's drive and host path beneath it: the name it was opened by
    // The file's size and allocation unit as the last seek to the end found them, until the next
    // write or cut through this handle; the close uses them to see whether a reservation is left.
    bool size_seen = false;
    std::uint64_t seen_size = 0;
    std::uint64_t seen_unit = 1;
};

struct HandleTable {
    std::array<OpenHandle, handle_limit> handles{};
    std::size_t buffered_bytes = 0;
    // No handle at or above this index has ever been open, so searches for a file stop here.
    std::size_t used_end = 5;

    HandleTable();
    ~HandleTable();
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;
};

HandleTable& handle_table();

HandleTable::HandleTable() {
    // The closed files' releases of space are made ready before the table, so that they outlive it:
    // the table's own last closes may have to wait for space.
    finish_space_releases();
    for (Handle handle = 0; handle < 3; ++handle) {
        handles[handle] = OpenHandle{.kind = HandleKind::standard, .fd = handle};
    }
    handles[3] = OpenHandle{.kind = HandleKind::absent_device, .named_device = DosDevice::aux};
    handles[4] = OpenHandle{.kind = HandleKind::absent_device, .named_device = DosDevice::prn};
}

HandleTable& handle_table() {
    static HandleTable table;
    return table;
}

// A file that a create made and whose handle was then closed with nothing written. DOS programs
// make a file that they mean to open by creating it, closing the new handle at once and opening
// the name again; the descriptor (and the sharing lock it holds, as record locks go with a close
// only) is kept for that open, which takes it over when its name still names the very same file.
// Any other call of the file layer, and any wait for a key, closes it first, so the file is held
// no longer than from the close to the next call.
struct KeptCreation {
    UniqueFd fd;
    dev_t device = 0;
    ino_t inode = 0;
    std::string entry;
};

KeptCreation kept_creation;

// The look-up of a name that an open has just found missing, kept for the create of the same
// name that most often follows it (a program creates the file it failed to open): that create
// takes the look-up over instead of walking the path again. Any other call of the file layer,
// and any wait for a key, forgets it, so it is taken over only by the very next call.
struct MissingName {
    std::string dos_path;
    ResolvedHostPath resolved;
};

std::optional<MissingName> missing_name;

KeptCreation take_kept_creation() { return std::exchange(kept_creation, KeptCreation{}); }

OpenHandle* find_handle(Handle handle) {
    if (handle >= handle_limit) {
        return nullptr;
    }
    OpenHandle& open_handle = handle_table().handles[handle];
    return open_handle.kind == HandleKind::closed ? nullptr : &open_handle;
}

// The handle when it is a disk file not opened for other_direction alone, so that a transfer
// the other way may go on; null for any other handle, which the general checks answer.
OpenHandle* find_disk_handle(Handle handle, OpenAccess other_direction) {
    if (handle >= handle_limit) {
        return nullptr;
    }
    OpenHandle& open_handle = handle_table().handles[handle];
    return open_handle.kind == HandleKind::disk && open_handle.access != other_direction ? &open_handle : nullptr;
}

// The lowest free handle, as DOS gives them: 0 to 4 (standard input, output, error, AUX and PRN)
// are taken from the start, so a program's first file gets 5.
std::optional<Handle> free_handle() {
    HandleTable& table = handle_table();
    for (Handle handle = 0; handle < handle_limit; ++handle) {
        if (table.handles[handle].kind == HandleKind::closed) {
            return handle;
        }
    }
    return std::nullopt;
}

// Which work met a host error: it decides the critical error that an I/O error becomes.
enum class Work : std::uint8_t { open, read, write, close };

// The DOS answer to a host error. Missing entries, refused access and a lack of descriptors are
// DOS's own errors; the failures of a medium or a device are critical errors.
DosStatus answer_host_error(int error, Work work, FailingUnit unit) {
    switch (error) {
        case ENOENT:
            return answer_dos_error(dos_error::file_not_found);
        case ENOTDIR:
        case ENAMETOOLONG:
            return answer_dos_error(dos_error::path_not_found);
        case EMFILE:
        case ENFILE:
        case ENOMEM:
            return answer_dos_error(dos_error::too_many_open_files);
        case EACCES:
        case EPERM:
        case EISDIR:
        case ELOOP:
        case EXDEV:
        case ETXTBSY:
        case EBUSY:
        case EEXIST:
            return answer_dos_error(dos_error::access_denied);
        case EBADF:
            return answer_dos_error(dos_error::invalid_handle);
        case EROFS:
            return answer_critical_error(critical_code::write_protected, unit);
        case ENOMEDIUM:
        case ENXIO:
        case ENODEV:
            return answer_critical_error(critical_code::not_ready, unit);
        case EMEDIUMTYPE:
            return answer_critical_error(critical_code::unknown_media, unit);
        default:
            break;
    }
    switch (work) {
        case Work::read:
            return answer_critical_error(critical_code::read_fault, unit);
        case Work::write:
        case Work::close:
            return answer_critical_error(critical_code::write_fault, unit);
        case Work::open:
            return error == EIO ? answer_critical_error(critical_code::read_fault, unit)
                                : answer_dos_error(dos_error::access_denied);
    }
    return answer_dos_error(dos_error::access_denied);
}

// The size of the blocks in which programs most often move a disk file's bytes through DOS.
constexpr std::size_t dos_block_bytes = 512;

bool is_space_error(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// Whether a host call that found no space may be made again: closed files that were still giving
// space back have done so now. The file size limit is no lack of space that a release mends.
bool space_given_back(int error) { return (error == ENOSPC || error == EDQUOT) && finish_space_releases(); }

// Gives the handle a block of its own when the budget has room for it; without one, the handle
// reads and writes straight through.
bool ensure_block(OpenHandle& handle) {
    if (handle.block) {
        return true;
    }
    HandleTable& table = handle_table();
    const std::size_t bytes = std::max<std::size_t>(file_tuning().block_bytes, 512);
    if (table.buffered_bytes + bytes > file_tuning().buffer_budget_bytes) {
        return false;
    }
    // Left unset, as every byte is filled before it is read (new without (), since libc++ 14 has
    // no make_unique_for_overwrite).
    handle.block.reset(new std::uint8_t[bytes]);
    handle.block_bytes = bytes;
    table.buffered_bytes += bytes;
    return true;
}

void release_block(OpenHandle& handle) {
    if (handle.block) {
        handle_table().buffered_bytes -= handle.block_bytes;
        handle.block.reset();
        handle.block_bytes = 0;
    }
    handle.use = BlockUse::idle;
    handle.block_fill = 0;
}

// Writes bytes at a file offset, all of them unless the host fails. Returns how many went out and
// the host error that stopped it (0 when all went out).
std::pair<std::size_t, int> write_at(int fd, const std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t written = pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (written > 0) {
            done += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            const int error = written == 0 ? ENOSPC : errno;
            if (space_given_back(error)) {
                continue;
            }
            return {done, error};
        }
    }
    return {done, 0};
}

// Sends the gathered bytes to the file. Returns the file offset up to which they reached it and
// the host error that stopped them (0 when all went out).
std::pair<std::uint64_t, int> flush_gathered(OpenHandle& handle) {
    if (handle.use != BlockUse::gathering) {
        return {handle.position, 0};
    }
    const auto [done, error] = write_at(handle.fd, handle.block.get(), handle.block_fill, handle.block_start);
    const std::uint64_t reached = handle.block_start + done;
    handle.use = BlockUse::idle;
    handle.block_fill = 0;
    return {reached, error};
}

DosStatus flush_for(OpenHandle& handle, Work work) {
    const auto [reached, error] = flush_gathered(handle);
    if (error == 0) {
        return {};
    }
    handle.position = std::min(handle.position, reached);
    if (is_space_error(error)) {
        // Space was reserved for every gathered byte; a file system that still runs out has lost
        // bytes that earlier calls were told had been written.
        return answer_critical_error(critical_code::write_fault, FailingUnit::disk);
    }
    return answer_host_error(error, work, FailingUnit::disk);
}

// Hands out a read's bytes when they all lie in the block read ahead, as most reads find them.
// False, with nothing done, for any other read.
inline bool read_from_block(OpenHandle& handle, std::span<std::uint8_t> buffer) {
    if (handle.use != BlockUse::reading || handle.position < handle.block_start ||
        handle.position + buffer.size() > handle.block_start + handle.block_fill) {
        return false;
    }
    std::memcpy(buffer.data(), handle.block.get() + (handle.position - handle.block_start), buffer.size());
    handle.position += buffer.size();
    return true;
}

DosCountAnswer read_disk(OpenHandle& handle, std::span<std::uint8_t> buffer) {
    if (read_from_block(handle, buffer)) {
        return {{}, static_cast<std::uint16_t>(buffer.size())};
    }
    if (handle.use == BlockUse::gathering) {
        if (const DosStatus status = flush_for(handle, Work::write); !status.ok()) {
            return {status, 0};
        }
    }
    std::size_t copied = 0;
    while (copied < buffer.size()) {
        if (handle.use == BlockUse::reading && handle.position >= handle.block_start &&
            handle.position < handle.block_start + handle.block_fill) {
            const std::size_t offset = handle.position - handle.block_start;
            const std::size_t take = std::min(buffer.size() - copied, handle.block_fill - offset);
            std::memcpy(buffer.data() + copied, handle.block.get() + offset, take);
            copied += take;
            handle.position += take;
            continue;
        }
        const bool buffered = ensure_block(handle);
        std::uint8_t* target = buffered ? handle.block.get() : buffer.data() + copied;
        const std::size_t wanted = buffered ? handle.block_bytes : buffer.size() - copied;
        const ssize_t count = pread(handle.fd, target, wanted, static_cast<off_t>(handle.position));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            handle.use = BlockUse::idle;
            // The bytes before the failing place are handed out first; the next read starts at
            // the failing place and reports the failure.
            if (copied > 0) {
                break;
            }
            return {answer_host_error(errno, Work::read, FailingUnit::disk), 0};
        }
        if (count == 0) {
            break;
        }
        if (buffered) {
            handle.use = BlockUse::reading;
            handle.block_start = handle.position;
            handle.block_fill = static_cast<std::size_t>(count);
        } else {
            copied += static_cast<std::size_t>(count);
            handle.position += static_cast<std::uint64_t>(count);
        }
    }
    return {{}, static_cast<std::uint16_t>(copied)};
}

// Writes this call's bytes straight to the file. A lack of space ends the write short.
DosCountAnswer write_disk_through(OpenHandle& handle, std::span<const std::uint8_t> bytes) {
    const auto [done, error] = write_at(handle.fd, bytes.data(), bytes.size(), handle.position);
    handle.position += done;
    if (error != 0 && !is_space_error(error)) {
        return {answer_host_error(error, Work::write, FailingUnit::disk), 0};
    }
    return {{}, static_cast<std::uint16_t>(done)};
}

// The process's file size limit (RLIMIT_FSIZE), read once: only the process itself could change
// it, and it never does.
std::uint64_t file_size_limit() {
    static const std::uint64_t limit = [] {
        rlimit limits {};
        if (getrlimit(RLIMIT_FSIZE, &limits) != 0 || limits.rlim_cur == RLIM_INFINITY) {
            return std::numeric_limits<std::uint64_t>::max();
        }
        return static_cast<std::uint64_t>(limits.rlim_cur);
    }();
    return limit;
}

// Space is reserved in whole 4096-byte units. Below reservation_growth_start a file reserves one
// unit at a time, and always the unit that its next byte goes into, so that a small file never
// holds a reservation past its last allocation unit and nothing is given back at the close (which
// costs a wait on file systems that discard freed blocks). Beyond it each reservation reserves
// as much as the file already holds, up to a whole block.
constexpr std::uint64_t reservation_unit_bytes = 4096;
constexpr std::uint64_t reservation_growth_start = 16 * 1024;

// Reserves space from the handle's position on, so that the gathered bytes cannot fail for lack of
// space when they go out. The reservation starts at the unit that holds the position, so that the
// reservations of a file stay whole units even after a first write of any length went straight
// through (unaligned ones cost the file system dearly). Returns 0 or the host error.
int reserve_space(OpenHandle& handle) {
    const std::uint64_t start = handle.position / reservation_unit_bytes * reservation_unit_bytes;
    std::uint64_t bytes =
        start < reservation_growth_start
            ? reservation_unit_bytes
            : std::clamp<std::uint64_t>(start, reservation_unit_bytes,
                                        std::max<std::uint64_t>(handle.block_bytes, reservation_unit_bytes));
    // A reservation may reach past the process's file size limit, which only writes meet: bytes
    // are gathered only below the limit, so the write that meets it is a short write of its own
    // DOS call, not the loss of bytes gathered earlier.
    const std::uint64_t size_limit = file_size_limit();
    if (handle.position >= size_limit) {
        return EFBIG;
    }
    bytes = std::min(bytes, size_limit - start);
    for (;;) {
        if (fallocate(handle.fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(start), static_cast<off_t>(bytes)) == 0) {
            handle.reserved_end = std::max(handle.reserved_end, start + bytes);
            return 0;
        }
        const int error = errno;
        if (error == EINTR || space_given_back(error)) {
            continue;
        }
        return error;
    }
}

// Gathers a write's bytes when they fit in the handle's block and in the space reserved, as most
// writes of a gathering handle do. False, with nothing done, for any other write.
inline bool write_into_block(OpenHandle& handle, std::span<const std::uint8_t> bytes) {
    if (handle.use != BlockUse::gathering || handle.block_fill + bytes.size() > handle.block_bytes ||
        handle.position + bytes.size() > handle.reserved_end) {
        return false;
    }
    handle.written = true;
    handle.size_seen = false;
    handle.known_empty = false;
    std::memcpy(handle.block.get() + handle.block_fill, bytes.data(), bytes.size());
    handle.block_fill += bytes.size();
    handle.position += bytes.size();
    return true;
}

DosCountAnswer write_disk(OpenHandle& handle, std::span<const std::uint8_t> bytes) {
    if (write_into_block(handle, bytes)) {
        return {{}, static_cast<std::uint16_t>(bytes.size())};
    }
    handle.written = true;
    handle.size_seen = false;
    handle.known_empty = false;
    if (handle.use == BlockUse::reading) {
        handle.use = BlockUse::idle;
    }
    // A first write shorter than a DOS block is most often all that a small file gets (its one
    // partial block, written out at the close): it goes straight to the file, which costs one host
    // call and no reservation. A file whose first write is a whole block gathers from the start,
    // since more are likely to follow.
    const bool first_write = !std::exchange(handle.bytes_written, true);
    const bool lone_write = first_write && bytes.size() < dos_block_bytes;
    const bool gather = !lone_write && file_tuning().gather_writes && handle.can_reserve && ensure_block(handle);
    if (!gather) {
        if (const DosStatus status = flush_for(handle, Work::write); !status.ok()) {
            return {status, 0};
        }
        return write_disk_through(handle, bytes);
    }
    const std::uint64_t call_start = handle.position;
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (handle.use == BlockUse::gathering && handle.block_fill == handle.block_bytes) {
            const auto [reached, error] = flush_gathered(handle);
            if (error != 0) {
                // This call's bytes count as written as far as they reached the file.
                const std::uint64_t reached_here = reached > call_start ? reached - call_start : 0;
                handle.position = call_start + std::min<std::uint64_t>(reached_here, done);
                if (is_space_error(error)) {
                    return {{}, static_cast<std::uint16_t>(handle.position - call_start)};
                }
                return {answer_host_error(error, Work::write, FailingUnit::disk), 0};
            }
        }
        if (handle.position + 1 > handle.reserved_end) {
            const int error = reserve_space(handle);
            if (error != 0) {
                // Where space cannot be reserved, the gathered bytes go out now and the rest of
                // this call goes straight to the file: a full disk then gives the exact count.
                if (!is_space_error(error)) {
                    handle.can_reserve = false;
                }
                if (const DosStatus status = flush_for(handle, Work::write); !status.ok()) {
                    return {status, 0};
                }
                DosCountAnswer rest = write_disk_through(handle, bytes.subspan(done));
                if (rest.status.ok()) {
                    rest.count = static_cast<std::uint16_t>(done + rest.count);
                }
                return rest;
            }
        }
        if (handle.use != BlockUse::gathering) {
            handle.use = BlockUse::gathering;
            handle.block_start = handle.position;
            handle.block_fill = 0;
        }
        const std::size_t room = std::min<std::uint64_t>(handle.block_bytes - handle.block_fill,
                                                          handle.reserved_end - handle.position);
        const std::size_t take = std::min(room, bytes.size() - done);
        std::memcpy(handle.block.get() + handle.block_fill, bytes.data() + done, take);
        handle.block_fill += take;
        handle.position += take;
        done += take;
    }
    return {{}, static_cast<std::uint16_t>(done)};
}

// A write of 0 bytes: the file ends at the current position from now on.
DosCountAnswer cut_disk_file(OpenHandle& handle) {
    if (const DosStatus status = flush_for(handle, Work::write); !status.ok()) {
        return {status, 0};
    }
    handle.use = BlockUse::idle;
    handle.written = true;
    handle.size_seen = false;
    // A file that was empty at the open and has had nothing written is cut at 0 already.
    if (handle.known_empty && handle.position == 0) {
        return {{}, 0};
    }
    while (ftruncate(handle.fd, static_cast<off_t>(handle.position)) != 0) {
        if (errno != EINTR) {
            return {answer_host_error(errno, Work::write, FailingUnit::disk), 0};
        }
    }
    handle.reserved_end = std::min(handle.reserved_end, handle.position);
    return {{}, 0};
}

// Where a file must be cut to give back the space reserved beyond its end: at its own size, which
// drops the blocks reserved past it. Nothing when no space is left to give back: a reservation
// that ends within the file's last allocation unit holds nothing more.
struct SpaceLeft {
    DosStatus status;
    std::optional<std::uint64_t> cut_at;
};

SpaceLeft find_space_left(OpenHandle& handle) {
    const std::uint64_t reserved_end = std::exchange(handle.reserved_end, 0);
    if (reserved_end == 0) {
        return {};
    }
    const auto allocated_end = [](std::uint64_t size, std::uint64_t unit) { return (size + unit - 1) / unit * unit; };
    // A file that another handle made longer since the seek only holds more: when the size seen
    // at the seek already covers the reservation, nothing is left to give back.
    if (handle.size_seen && reserved_end <= allocated_end(handle.seen_size, handle.seen_unit)) {
        return {};
    }
    struct stat state {};
    if (fstat(handle.fd, &state) != 0) {
        return {answer_host_error(errno, Work::close, FailingUnit::disk), std::nullopt};
    }
    const std::uint64_t unit = state.st_blksize > 0 ? static_cast<std::uint64_t>(state.st_blksize) : 1;
    if (reserved_end <= allocated_end(static_cast<std::uint64_t>(state.st_size), unit)) {
        return {};
    }
    return {{}, static_cast<std::uint64_t>(state.st_size)};
}

// Gives the space reserved beyond the end of the file back at once.
DosStatus release_reservation(OpenHandle& handle) {
    const SpaceLeft left = find_space_left(handle);
    if (!left.cut_at) {
        return left.status;
    }
    while (ftruncate(handle.fd, static_cast<off_t>(*left.cut_at)) != 0) {
        if (errno != EINTR) {
            return answer_host_error(errno, Work::close, FailingUnit::disk);
        }
    }
    return {};
}

// What taking a lock came to.
enum class Lock : std::uint8_t { taken, held_elsewhere, out_of_locks };

// Takes the DOS sharing lock of a handle: shared for reading, exclusive otherwise, on the whole
// file, held until the close. A lock that another process holds conflicts; a host out of locks
// (ENOLCK: its lock table is full, or a network file system's lock service does not answer)
// cannot promise the sharing check and says so. A file system that knows no locks at all is run
// without them, as DOS without SHARE.
Lock take_lock(int fd, OpenAccess access) {
    struct flock lock {};
    lock.l_type = access == OpenAccess::read ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    while (fcntl(fd, F_SETLK, &lock) != 0) {
        switch (errno) {
            case EINTR:
                continue;
            case EACCES:
            case EAGAIN:
                return Lock::held_elsewhere;
            case ENOLCK:
                return Lock::out_of_locks;
            default:
                return Lock::taken;
        }
    }
    return Lock::taken;
}

// A process's record locks on a file go with the first close of any of its descriptors of that
// file, so the handles that still have the file open take theirs again.
void take_locks_again(const OpenHandle& closed) {
    const HandleTable& table = handle_table();
    for (std::size_t index = 0; index < table.used_end; ++index) {
        const OpenHandle& other = table.handles[index];
        if (other.kind == HandleKind::disk && other.device == closed.device && other.inode == closed.inode) {
            take_lock(other.fd, other.access);
        }
    }
}

// Whether another disk handle than this one has the same file open.
bool open_elsewhere(const OpenHandle& handle) {
    const HandleTable& table = handle_table();
    for (std::size_t index = 0; index < table.used_end; ++index) {
        const OpenHandle& other = table.handles[index];
        if (&other != &handle && other.kind == HandleKind::disk && other.device == handle.device &&
            other.inode == handle.inode) {
            return true;
        }
    }
    return false;
}

DosStatus close_disk(OpenHandle& handle) {
    DosStatus status = flush_for(handle, Work::close);
    // A file that no other handle has open gives its space back beside the program, which need
    // not wait for the disk to free the blocks; the descriptor, and with it the file's lock, goes
    // with the release. Otherwise the space is given back here, before the close.
    const bool shared = open_elsewhere(handle);
    std::optional<std::uint64_t> cut_at;
    if (!shared) {
        SpaceLeft left = find_space_left(handle);
        cut_at = left.cut_at;
        if (status.ok()) {
            status = left.status;
        }
    } else if (const DosStatus released = release_reservation(handle); status.ok() && !released.ok()) {
        status = released;
    }
    release_block(handle);
    // A new file closed untouched is most often opened again at once (see KeptCreation). Only a
    // file that no other handle has open is kept, so that no other handle's lock is at stake.
    if (status.ok() && handle.created && !handle.written && !shared) {
        kept_creation = KeptCreation{.fd = UniqueFd(std::exchange(handle.fd, -1)),
                                     .device = handle.device,
                                     .inode = handle.inode,
                                     .entry = std::move(handle.entry)};
        handle.kind = HandleKind::closed;
        return status;
    }
    const OpenHandle closed{.kind = HandleKind::disk, .device = handle.device, .inode = handle.inode};
    const int fd = std::exchange(handle.fd, -1);
    handle.kind = HandleKind::closed;
    if (cut_at) {
        release_space_later(fd, closed.device, closed.inode, *cut_at);
        return status;
    }
    if (close(fd) != 0 && errno != EINTR && status.ok()) {
        status = answer_host_error(errno, Work::close, FailingUnit::disk);
    }
    take_locks_again(closed);
    return status;
}

int open_flags(OpenAccess access) {
    switch (access) {
        case OpenAccess::read:
            return O_RDONLY;
        case OpenAccess::write:
            return O_WRONLY;
        case OpenAccess::read_write:
            break;
    }
    return O_RDWR;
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
            const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0) {
                return place_handle(handle, OpenHandle{.kind = HandleKind::terminal, .fd = fd, .access = access});
            }
            break;  // no terminal: a console that is never ready
        }
        default:
            break;
    }
    return place_handle(handle,
                        OpenHandle{.kind = HandleKind::absent_device, .access = access, .named_device = device});
}

// The identity of the file that a standard handle is redirected to, learnt once: the process never
// points its standard handles elsewhere. Zero for a handle that is no regular file.
struct StandardFile {
    dev_t device = 0;
    ino_t inode = 0;
};

const std::array<StandardFile, 3>& standard_files() {
    static const std::array<StandardFile, 3> files = [] {
        std::array<StandardFile, 3> found{};
        for (int fd = 0; fd < 3; ++fd) {
            struct stat state {};
            if (fstat(fd, &state) == 0 && S_ISREG(state.st_mode)) {
                found[static_cast<std::size_t>(fd)] = {state.st_dev, state.st_ino};
            }
        }
        return found;
    }();
    return files;
}

// The name that an entry is opened by: its drive and its host path beneath the drive.
std::string entry_name(const ResolvedHostPath& resolved) {
    std::string name;
    name.reserve(2 + resolved.relative_path.size());
    name += static_cast<char>('A' + resolved.drive);
    name += ':';
    name += resolved.relative_path;
    return name;
}

// Whether an entry's name (see entry_name) is the one that a resolved path is opened by.
bool names_entry(std::string_view name, const ResolvedHostPath& resolved) {
    return name.size() == 2 + resolved.relative_path.size() && name[0] == static_cast<char>('A' + resolved.drive) &&
           name[1] == ':' && name.substr(2) == resolved.relative_path;
}

// Whether the process has this file open already under another name than this one: one of its
// disk handles opened by another path or drive, or a standard handle redirected to it. Opening
// the same name twice stays DOS's own matter, which allows it.
bool open_under_another_name(const struct stat& state, const std::string& name) {
    const HandleTable& table = handle_table();
    for (std::size_t index = 0; index < table.used_end; ++index) {
        const OpenHandle& other = table.handles[index];
        if (other.kind == HandleKind::disk && other.device == state.st_dev && other.inode == state.st_ino &&
            other.entry != name) {
            return true;
        }
    }
    for (const StandardFile& file : standard_files()) {
        if (file.inode != 0 && file.device == state.st_dev && file.inode == state.st_ino) {
            return true;
        }
    }
    return false;
}

// What DOS's rules on opening (dos_answers.h) need to know of an entry, settled from its type
// alone, before anything opens it. A directory, a FIFO, a socket or a device node is no file. A
// file opened for writing must be no symbolic link either (DOS knows none, and a link to a file
// that is open here names that cause), must not be open here already under another name (then
// "open in this program", so that the program can tell it apart from a read-only file), and is
// read-only when it has more than one hard link (the other names may lie anywhere, also outside
// the drive) or when its owner's write bit is off (DOS's read-only file, also for root, whom the
// host's own permission checks let through).
EntryFacts facts_of_entry(const ResolvedHostPath& resolved, OpenAccess access, const struct stat& state) {
    EntryFacts facts;
    if (S_ISLNK(state.st_mode)) {
        facts.kind = EntryKind::other;
        struct stat target {};
        if (fstatat(resolved.root, resolved.relative_path.c_str(), &target, 0) == 0 &&
            open_under_another_name(target, {})) {
            facts.holder = Holder::this_program;
        }
        return facts;
    }
    if (!S_ISREG(state.st_mode)) {
        facts.kind = S_ISDIR(state.st_mode) ? EntryKind::directory : EntryKind::other;
        return facts;
    }
    if (access == OpenAccess::read) {
        return facts;
    }
    if (open_under_another_name(state, entry_name(resolved))) {
        facts.holder = Holder::this_program;
    }
    if (state.st_nlink > 1 || (state.st_mode & S_IWUSR) == 0) {
        facts.writable = Writable::read_only;
    }
    return facts;
}

// Takes the DOS sharing lock of a file that the open admitted.
DosStatus lock_file(int fd, OpenAccess access) {
    Holder holder = Holder::nobody;
    switch (take_lock(fd, access)) {
        case Lock::taken:
            break;
        case Lock::held_elsewhere:
            holder = Holder::sharing;
            break;
        case Lock::out_of_locks:
            holder = Holder::share_full;
            break;
    }
    const std::optional<DosRefusal> refusal = refusal_of_open(EntryFacts{.holder = holder}, access);
    return refusal ? answer_refusal(*refusal) : DosStatus{};
}

// Gives the handle the file that the resolved path opened, under the entry's name (entry_name).
DosOpenAnswer place_disk_file(Handle handle, UniqueFd fd, OpenAccess access, const ResolvedHostPath& resolved,
                              const struct stat& state, std::string entry) {
    return place_handle(handle, OpenHandle{.kind = HandleKind::disk,
                                           .fd = fd.release(),
                                           .access = access,
                                           .drive = resolved.drive,
                                           .device = state.st_dev,
                                           .inode = state.st_ino,
                                           .known_empty = state.st_size == 0,
                                           .entry = std::move(entry)});
}

// Opens for real the file that an O_PATH descriptor holds: through the descriptor's own entry in
// /proc, which names exactly that file and follows nothing else. Without /proc the path is opened
// once more in the same way, and the file it reaches must be the one whose type was settled.
int reopen_settled_file(int path_fd, const ResolvedHostPath& resolved, int flags, Links links,
                        const struct stat& settled) {
    // The process's own descriptor directory, opened once, spares the walk through /proc for
    // every file; -1 when there is no /proc.
    static const int descriptors = open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptors >= 0) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", path_fd);
        return openat(descriptors, name, flags | O_CLOEXEC);
    }
    const int no_follow = links == Links::none ? O_NOFOLLOW : 0;
    UniqueFd again(open_beneath(resolved.root, resolved.relative_path, flags | O_NONBLOCK | no_follow, 0, links));
    if (!again.valid()) {
        return -1;
    }
    struct stat state {};
    if (fstat(again.get(), &state) != 0) {
        return -1;
    }
    if (state.st_dev != settled.st_dev || state.st_ino != settled.st_ino) {
        errno = EACCES;  // the entry was replaced between the two opens
        return -1;
    }
    const int flags_now = fcntl(again.get(), F_GETFL);
    if (flags_now >= 0) {
        fcntl(again.get(), F_SETFL, flags_now & ~O_NONBLOCK);
    }
    return again.release();
}

enum class Existing : std::uint8_t { keep, cut };

// Opens an existing file: the entry is first reached with O_PATH, which opens nothing, and its
// type settled with fstat, so that no FIFO or device node is ever opened. Reading may follow
// symbolic links inside the drive; writing follows none, so that a file written is always an
// entry of the directory the DOS path names.
DosOpenAnswer open_existing_file(Handle handle, const ResolvedHostPath& resolved, OpenAccess access, Existing existing) {
    const Links links = access == OpenAccess::read ? Links::inside_drive : Links::none;
    const int path_flags = O_PATH | (links == Links::none ? O_NOFOLLOW : 0);
    UniqueFd path_fd(open_beneath(resolved.root, resolved.relative_path, path_flags, 0, links));
    if (!path_fd.valid()) {
        // A link on the way of a file written (ELOOP) is refused with 5, like the link itself.
        return {answer_host_error(errno, Work::open, FailingUnit::disk), 0};
    }
    struct stat state {};
    if (fstat(path_fd.get(), &state) != 0) {
        return {answer_host_error(errno, Work::open, FailingUnit::disk), 0};
    }
    if (const std::optional<DosRefusal> refusal = refusal_of_open(facts_of_entry(resolved, access, state), access)) {
        return {answer_refusal(*refusal), 0};
    }
    // A file closed a moment ago may still be giving space back; its descriptor's close must not
    // take this handle's lock with it, and its cut must come before this handle's writes.
    wait_for_space_release(state.st_dev, state.st_ino);
    UniqueFd fd(reopen_settled_file(path_fd.get(), resolved, open_flags(access) | O_NOCTTY, links, state));
    if (!fd.valid()) {
        return {answer_host_error(errno, Work::open, FailingUnit::disk), 0};
    }
    path_fd = UniqueFd();
    if (const DosStatus status = lock_file(fd.get(), access); !status.ok()) {
        return {status, 0};
    }
    if (existing == Existing::cut) {
        while (ftruncate(fd.get(), 0) != 0) {
            if (errno != EINTR) {
                return {answer_host_error(errno, Work::write, FailingUnit::disk), 0};
            }
        }
        state.st_size = 0;
    }
    return place_disk_file(handle, std::move(fd), access, resolved, state, entry_name(resolved));
}

// Looks at every directory on the way to the entry and at the entry itself without following a
// symbolic link: true, with the entry's state, when each directory is one and the entry exists.
// For a file in a folder of the drive that is two stats, where opening the entry beneath the
// drive to look at it takes an open, an fstat and a close.
bool names_without_links(const ResolvedHostPath& resolved, struct stat& state) {
    for (std::size_t slash = resolved.relative_path.find('/'); slash != std::string::npos;
         slash = resolved.relative_path.find('/', slash + 1)) {
        const std::string directory = resolved.relative_path.substr(0, slash);
        if (fstatat(resolved.root, directory.c_str(), &state, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(state.st_mode)) {
            return false;
        }
    }
    return fstatat(resolved.root, resolved.relative_path.c_str(), &state, AT_SYMLINK_NOFOLLOW) == 0;
}

// The open for writing of a kept creation's name, found without a look-up: the name spelled as
// DOS stores it is reached beneath the drive without following anything, and must be the kept
// file. Nothing when it is not (the look-up then runs as for any other open), or when there is
// no free handle.
std::optional<DosOpenAnswer> open_kept_creation(std::string_view dos_path, OpenAccess access, KeptCreation& kept) {
    if (access == OpenAccess::read || !free_handle()) {
        return std::nullopt;
    }
    const std::optional<ResolvedHostPath> resolved = resolve_as_stored(dos_path);
    if (!resolved || !names_entry(kept.entry, *resolved)) {
        return std::nullopt;
    }
    struct stat state {};
    if (!names_without_links(*resolved, state) || state.st_dev != kept.device || state.st_ino != kept.inode) {
        return std::nullopt;
    }
    // The entry spelled as stored exists, so the look-up would have given it too.
    if (const std::optional<DosRefusal> refusal = refusal_of_open(facts_of_entry(*resolved, access, state), access)) {
        kept = KeptCreation{};
        return DosOpenAnswer{answer_refusal(*refusal), 0};
    }
    return place_disk_file(*free_handle(), std::move(kept.fd), access, *resolved, state, std::move(kept.entry));
}

// Creates a new file without following any symbolic link: O_EXCL makes a link in the new name's
// place an existing entry, which is then refused like any other link.
DosOpenAnswer create_new_file(Handle handle, const ResolvedHostPath& resolved) {
    const auto create = [&] {
        return UniqueFd(open_beneath(resolved.root, resolved.relative_path,
                                     O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_NONBLOCK, 0666, Links::none));
    };
    UniqueFd fd = create();
    if (!fd.valid() && space_given_back(errno)) {
        fd = create();
    }
    if (!fd.valid()) {
        const int error = errno;
        if (error == EEXIST) {
            // The look-up of a create leaves the name's own spelling to this call, or someone made
            // the entry since: DOS's create cuts it like any existing file.
            return open_existing_file(handle, resolved, OpenAccess::read_write, Existing::cut);
        }
        if (is_space_error(error) || error == EMLINK) {
            return {answer_dos_error(dos_error::access_denied, extended_error::cannot_make_directory_entry), 0};
        }
        return {answer_host_error(error, Work::open, FailingUnit::disk), 0};
    }
    note_entry_created(resolved.root, resolved.directory_path);
    struct stat state {};
    if (fstat(fd.get(), &state) != 0) {
        return {answer_host_error(errno, Work::open, FailingUnit::disk), 0};
    }
    if (const DosStatus status = lock_file(fd.get(), OpenAccess::read_write); !status.ok()) {
        return {status, 0};
    }
    const DosOpenAnswer placed =
        place_disk_file(handle, std::move(fd), OpenAccess::read_write, resolved, state, entry_name(resolved));
    handle_table().handles[handle].created = true;
    return placed;
}

// Reads from a descriptor that may have to wait: standard input, the terminal.
DosCountAnswer read_waiting(int fd, std::span<std::uint8_t> buffer, FailingUnit unit) {
    flush_console_output();
    for (;;) {
        wait_until_readable(fd, -1);
        const ssize_t count = read(fd, buffer.data(), buffer.size());
        if (count >= 0) {
            return {{}, static_cast<std::uint16_t>(count)};
        }
        if (errno != EINTR && errno != EAGAIN) {
            return {answer_host_error(errno, Work::read, unit), 0};
        }
    }
}

// Writes to a descriptor that is not a disk file of this layer. A failure on standard error or
// the terminal is dropped, like console output that has nowhere to go.
void write_quietly(int fd, std::span<const std::uint8_t> bytes) {
    ignore_broken_pipe();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
        } else if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else {
            return;
        }
    }
}

bool standard_is_terminal(int fd) { return isatty(fd) != 0; }

bool is_regular_file(int fd) {
    struct stat state {};
    return fstat(fd, &state) == 0 && S_ISREG(state.st_mode);
}

// What an open or a create meets before the entry: no free handle, then a path that names
// nothing the call can use.
struct OpenStart {
    DosStatus refusal;
    Handle handle = 0;
    ResolvedHostPath path;
};

OpenStart start_open(std::string_view dos_path, PathUse use, std::optional<MissingName>&& missing = std::nullopt) {
    check_termination_request();
    ignore_file_size_signal();
    OpenStart start;
    const std::optional<Handle> handle = free_handle();
    if (!handle) {
        start.refusal = answer_dos_error(dos_error::too_many_open_files);
        return start;
    }
    start.handle = *handle;
    if (missing && missing->dos_path == dos_path) {
        start.path = std::move(missing->resolved);
    } else {
        start.path = resolve_dos_path(dos_path, use);
    }
    const std::uint16_t error = start.path.error != 0 ? start.path.error : refusal_of_path(start.path.target, use);
    if (error != 0) {
        start.refusal = answer_dos_error(error);
    }
    return start;
}

// What a read or a write meets first: a handle that is not open, then a handle opened only for
// the other direction. Success when the transfer goes on.
DosStatus refusal_of_transfer(const OpenHandle* handle, OpenAccess other_direction) {
    if (handle == nullptr) {
        return answer_dos_error(dos_error::invalid_handle);
    }
    if (handle->access == other_direction) {
        return answer_dos_error(dos_error::access_denied);
    }
    return {};
}

HandleTable::~HandleTable() {
    // DOS closes a program's files when it ends; what was gathered goes out here at the latest.
    kept_creation = KeptCreation{};
    for (OpenHandle& handle : handles) {
        if (handle.kind == HandleKind::disk) {
            flush_gathered(handle);
            release_reservation(handle);
            close(handle.fd);
        }
    }
}

}  // namespace

void drop_carried_state() {
    // Called at every DOS call, most often with nothing kept.
    if (kept_creation.fd.valid()) {
        kept_creation = KeptCreation{};
    }
    missing_name.reset();
}

}  // namespace platform::host

namespace platform {

using host::HandleKind;
using host::OpenHandle;

DosOpenAnswer dos_open(std::string_view path, OpenAccess access) {
    host::missing_name.reset();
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
    host::OpenStart start = host::start_open(path, PathUse::open);
    if (!start.refusal.ok()) {
        if (start.path.target == PathTarget::missing && start.refusal.error == dos_error::file_not_found) {
            host::missing_name = host::MissingName{.dos_path = std::string(path), .resolved = std::move(start.path)};
        }
        return {start.refusal, 0};
    }
    if (start.path.target == PathTarget::device) {
        return host::open_device(start.handle, start.path.device, access);
    }
    return host::open_existing_file(start.handle, start.path, access, host::Existing::keep);
}

DosOpenAnswer dos_create(std::string_view path) {
    std::optional<host::MissingName> missing = std::exchange(host::missing_name, std::nullopt);
    host::drop_carried_state();
    const host::OpenStart start = host::start_open(path, PathUse::create, std::move(missing));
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
    host::drop_carried_state();
    OpenHandle* open_handle = host::find_handle(handle);
    if (open_handle == nullptr) {
        return host::answer_dos_error(dos_error::invalid_handle);
    }
    switch (open_handle->kind) {
        case HandleKind::disk:
            return host::close_disk(*open_handle);
        case HandleKind::standard:
            // The descriptor stays open for the console output that may still follow.
            if (open_handle->fd == STDOUT_FILENO) {
                host::flush_console_output();
            }
            break;
        case HandleKind::terminal:
            close(open_handle->fd);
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
    if (const DosStatus refusal = host::refusal_of_transfer(open_handle, OpenAccess::write); !refusal.ok()) {
        return {refusal, 0};
    }
    switch (open_handle->kind) {
        case HandleKind::disk:
            return host::read_disk(*open_handle, buffer);
        case HandleKind::standard:
            return host::read_waiting(open_handle->fd, buffer,
                                     host::is_regular_file(open_handle->fd) ? host::FailingUnit::disk
                                                                            : host::FailingUnit::character_device);
        case HandleKind::terminal:
            return host::read_waiting(open_handle->fd, buffer, host::FailingUnit::character_device);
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
    if (const DosStatus refusal = host::refusal_of_transfer(open_handle, OpenAccess::read); !refusal.ok()) {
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
            if (open_handle->fd == STDOUT_FILENO) {
                return host::write_standard_output(bytes);
            } else {
                host::flush_console_output();
                host::write_quietly(open_handle->fd, bytes);
            }
            return {{}, all};
        case HandleKind::terminal:
            host::flush_console_output();
            host::write_quietly(open_handle->fd, bytes);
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
    host::drop_carried_state();
    host::check_termination_request();
    buffer = buffer.first(std::min<std::size_t>(buffer.size(), 0xFFFF));
    // Most reads go to a disk file open for reading and find their bytes read ahead already.
    if (OpenHandle* disk = host::find_disk_handle(handle, OpenAccess::write);
        disk != nullptr && host::read_from_block(*disk, buffer)) {
        return {{}, static_cast<std::uint16_t>(buffer.size())};
    }
    return read_generally(handle, buffer);
}

DosCountAnswer dos_write(Handle handle, std::span<const std::uint8_t> bytes) {
    host::drop_carried_state();
    bytes = bytes.first(std::min<std::size_t>(bytes.size(), 0xFFFF));
    // Most writes go to a disk file open for writing and fit in the bytes it gathers; a write of
    // no bytes cuts the file and takes the general way.
    if (OpenHandle* disk = host::find_disk_handle(handle, OpenAccess::read);
        disk != nullptr && !bytes.empty() && host::write_into_block(*disk, bytes)) {
        return {{}, static_cast<std::uint16_t>(bytes.size())};
    }
    return write_generally(handle, bytes);
}

DosSeekAnswer dos_seek_to_end(Handle handle) {
    host::drop_carried_state();
    OpenHandle* open_handle = host::find_handle(handle);
    if (open_handle == nullptr) {
        return {host::answer_dos_error(dos_error::invalid_handle), 0};
    }
    switch (open_handle->kind) {
        case HandleKind::disk: {
            if (const DosStatus status = host::flush_for(*open_handle, host::Work::write); !status.ok()) {
                return {status, 0};
            }
            struct stat state {};
            if (fstat(open_handle->fd, &state) != 0) {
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
            if (open_handle->fd == STDOUT_FILENO) {
                host::flush_console_output();
            }
            const off_t end = lseek(open_handle->fd, 0, SEEK_END);
            return {{}, end < 0 ? 0 : static_cast<std::uint32_t>(end)};
        }
        default:
            // A character device has no position.
            return {{}, 0};
    }
}

DosDeviceInfoAnswer dos_get_device_info(Handle handle) {
    host::drop_carried_state();
    const OpenHandle* open_handle = host::find_handle(handle);
    if (open_handle == nullptr) {
        return {host::answer_dos_error(dos_error::invalid_handle), 0};
    }
    const std::uint16_t raw = open_handle->raw ? device_bit::raw_mode : 0;
    const auto disk_file = [](std::uint8_t drive, bool written) {
        return static_cast<std::uint16_t>((drive & 0x3F) | (written ? 0 : device_bit::not_written));
    };
    switch (open_handle->kind) {
        case HandleKind::disk:
            return {{}, disk_file(open_handle->drive, open_handle->written)};
        case HandleKind::standard: {
            struct stat state {};
            if (fstat(open_handle->fd, &state) != 0) {
                return {host::answer_dos_error(dos_error::invalid_handle), 0};
            }
            if (S_ISREG(state.st_mode)) {
                return {{}, disk_file(host::current_drive, open_handle->written)};
            }
            if (host::standard_is_terminal(open_handle->fd)) {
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
    host::drop_carried_state();
    host::check_termination_request();
    OpenHandle* open_handle = host::find_handle(handle);
    if (open_handle == nullptr) {
        return host::answer_dos_error(dos_error::invalid_handle);
    }
    const DosDeviceInfoAnswer current = dos_get_device_info(handle);
    if ((current.info & device_bit::character_device) == 0) {
        return host::answer_dos_error(dos_error::invalid_function);
    }
    open_handle->raw = (info & device_bit::raw_mode) != 0;
    return {};
}

std::uint8_t dos_current_drive() {
    host::check_termination_request();
    return host::current_drive;
}

DosDirectoryAnswer dos_current_directory(std::uint8_t drive) {
    host::drop_carried_state();
    host::check_termination_request();
    const std::uint8_t letter = drive == 0 ? host::current_drive : static_cast<std::uint8_t>(drive - 1);
    if (letter >= 26 || host::drive_directory(letter) < 0) {
        return {host::answer_dos_error(dos_error::invalid_drive), {}};
    }
    return {{}, {}};
}

}  // namespace platform
