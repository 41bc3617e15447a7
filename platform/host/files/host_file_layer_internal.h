// What the files of the host's DOS file services share: the handle table, the state one call
// leaves for the next, and the operations that one file's entry points call in another's.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/host_dos.h"
#include "files/host_file_state.h"
#include "files/host_files_internal.h"
#include "files/host_paths.h"
#include "platform/files.h"

namespace platform::host {

enum class HandleKind : std::uint8_t {
    closed,
    standard,       // handles 0, 1 and 2: the process's descriptors 0, 1 and 2
    disk,           // a regular host file
    null_device,    // NUL
    terminal,       // CON: the controlling terminal
    absent_device,  // a device DOS names but the host lacks (AUX, PRN, LPTn, COMn): never ready
};

// A handle's block (FileTuning::block_bytes), aligned to the 4096-byte page: the kernel copies a read into a
// buffer that starts a few bytes into a page about four times slower on some processors.
constexpr std::size_t block_alignment = 4096;

struct AlignedBlockDelete {
    void operator()(std::uint8_t* bytes) const { ::operator delete[](bytes, std::align_val_t{block_alignment}); }
};

using AlignedBlock = std::unique_ptr<std::uint8_t[], AlignedBlockDelete>;

// What the handle's block holds: nothing, bytes read ahead from block_start on, or bytes written
// from block_start on that wait to go to the file.
enum class BlockUse : std::uint8_t { idle, reading, gathering };

struct OpenHandle {
    HandleKind kind = HandleKind::closed;
    UniqueFd fd{};         // a disk file's or CON's descriptor, owned by the handle
    int standard_fd = -1;  // a standard handle's: the process's descriptor 0, 1 or 2, never closed here
    OpenAccess access = OpenAccess::read_write;
    std::uint8_t drive = current_drive;
    DosDevice named_device = DosDevice::none;  // the DOS device an absent device stands for
    bool raw = false;                          // the raw-mode bit of a device
    bool written = false;                      // a disk file has been written through this handle
    dev_t device = 0;                          // the file, for the locks
    ino_t inode = 0;
    std::uint64_t position = 0;
    AlignedBlock block{};
    std::size_t block_bytes = 0;
    BlockUse use = BlockUse::idle;
    std::uint64_t block_start = 0;
    std::size_t block_fill = 0;
    bool can_reserve = true;         // the file system reserves space ahead (fallocate)
    std::uint64_t reserved_end = 0;  // space is reserved exactly up to here
    std::uint64_t granted_end = 0;   // bytes below here may be gathered: their space is sure
    bool bytes_written = false;      // a write with bytes has come through this handle
    bool known_empty = false;        // the file was empty at the open and nothing was written since
    // The file's size as this handle knows it (at the open, or its last cut), and whether the
    // handle holds the program's exclusive lock on it and has been the file's only handle here
    // since it was opened: then nobody who keeps to the locks changes the file but this handle,
    // and the file's size is the larger of this size and the handle's position (DOS positions
    // only grow: a seek goes to the end).
    std::uint64_t known_size = 0;
    bool exclusive = false;
    bool alone = true;
    std::uint64_t unit = 1;  // the file's block size (st_blksize) as the open found it
    bool created = false;    // the handle's file was made by this handle's create
    std::string entry{};     // a disk file's drive and host path beneath it: the name it was opened by
    std::string dos_path{};  // the DOS path it was opened by, for the host's note
    // The file's size and allocation unit as the last seek to the end found them, until the next
    // write or cut through this handle; the close uses them to see whether a reservation is left.
    bool size_seen = false;
    std::uint64_t seen_size = 0;
    std::uint64_t seen_unit = 1;
};

struct HandleTable {
    std::array<OpenHandle, handle_limit> handles{};
    std::size_t buffered_bytes = 0;
    // Blocks of closed handles, kept for the next handle that needs one: an aligned block of this
    // size comes from the system's memory map and would cost a map, an unmap and a page fault per
    // 4096 bytes for every file. Never more than the most blocks in use at once.
    std::vector<AlignedBlock> spare_blocks;
    std::size_t spare_block_bytes = 0;
    // No handle at or above this index has ever been open, so searches for a file stop here.
    std::size_t used_end = 5;

    HandleTable();
    ~HandleTable();
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;
};

// The handle table of the host machine (host_machine.h).
HandleTable& handle_table();

KeptCreation take_kept_creation();

inline OpenHandle* find_handle(Handle handle) {
    if (handle >= handle_limit) {
        return nullptr;
    }
    OpenHandle& open_handle = handle_table().handles[handle];
    return open_handle.kind == HandleKind::closed ? nullptr : &open_handle;
}

// The handle when it is a disk file not opened for other_direction alone, so that a transfer
// the other way may go on; null for any other handle, which the general checks answer.
inline OpenHandle* find_disk_handle(Handle handle, OpenAccess other_direction) {
    if (handle >= handle_limit) {
        return nullptr;
    }
    OpenHandle& open_handle = handle_table().handles[handle];
    return open_handle.kind == HandleKind::disk && open_handle.access != other_direction ? &open_handle : nullptr;
}

// The lowest free handle, as DOS gives them: 0 to 4 (standard input, output, error, AUX and PRN)
// are taken from the start, so a program's first file gets 5.
std::optional<Handle> free_handle();

// Puts an open file or device in the handle table.
DosOpenAnswer place_handle(Handle handle, OpenHandle open_handle);

// Opens one of DOS's character devices.
DosOpenAnswer open_device(Handle handle, DosDevice device, OpenAccess access);

// Which work met a host error: it decides the critical error that an I/O error becomes.
enum class Work : std::uint8_t { open, read, write, close };

// The DOS answer to a host error. Missing entries, refused access and a lack of descriptors are
// DOS's own errors; the failures of a medium or a device are critical errors.
DosStatus answer_host_error(int error, Work work, FailingUnit unit);

// A write that a lack of space (the host error) ends short: DOS answers no failure, but the
// note takes the error as that of the failure the program then reports.
void note_short_write(int error);

// The answer of DOS's write to handle 1 from what standard output took (write_standard_output):
// a full device takes fewer bytes (DOS's full disk); a refused write (a closed pipe, a device
// error) is a write fault of a character device, so that the program ends at the write that
// failed.
DosCountAnswer answer_standard_output_write(const WriteOutcome& outcome, std::size_t asked);

// The size of the blocks in which programs most often move a disk file's bytes through DOS.
constexpr std::size_t dos_block_bytes = 512;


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

// Whether a write of size bytes fits in the handle's block of gathered bytes and in the space
// granted.
inline bool fits_in_block(const OpenHandle& handle, std::size_t size) {
    return handle.use == BlockUse::gathering && handle.block_fill + size <= handle.block_bytes &&
           handle.position + size <= handle.granted_end;
}

// Counts in the bytes of a write that lie in the block right after the gathered ones.
inline void count_in_block(OpenHandle& handle, std::size_t size) {
    handle.written = true;
    handle.size_seen = false;
    handle.known_empty = false;
    handle.block_fill += size;
    handle.position += size;
}

// Gathers a write's bytes when they fit in the handle's block and in the space granted, as most
// writes of a gathering handle do. False, with nothing done, for any other write.
inline bool write_into_block(OpenHandle& handle, std::span<const std::uint8_t> bytes) {
    if (!fits_in_block(handle, bytes.size())) {
        return false;
    }
    // Bytes put in the write's place (dos_write_place) are where they go already.
    if (bytes.data() != handle.block.get() + handle.block_fill) {
        std::memcpy(handle.block.get() + handle.block_fill, bytes.data(), bytes.size());
    }
    count_in_block(handle, bytes.size());
    return true;
}

// Gathers a write's bytes when they lie in the write's place (dos_write_place) already and fit,
// as a program that writes from there does for most of its writes: they are only counted in.
// False, with nothing done, for any other write.
inline bool write_in_place(OpenHandle& handle, std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.data() != handle.block.get() + handle.block_fill ||
        !fits_in_block(handle, bytes.size())) {
        return false;
    }
    count_in_block(handle, bytes.size());
    return true;
}

// Sends the gathered bytes to the file. Returns the file offset up to which they reached it and
// the host error that stopped them (0 when all went out).
std::pair<std::uint64_t, int> flush_gathered(OpenHandle& handle);

// Sends the gathered bytes to the file, answering a failure as the DOS call of this work.
DosStatus flush_for(OpenHandle& handle, Work work);

// A disk file's read: from the block read ahead, else from the file.
DosCountAnswer read_disk(OpenHandle& handle, std::span<std::uint8_t> buffer);

// A disk file's write of one or more bytes: gathered in the block where its space is sure (see
// host_space_budget.h), else straight to the file.
DosCountAnswer write_disk(OpenHandle& handle, std::span<const std::uint8_t> bytes);

// A write of 0 bytes: the file ends at the current position from now on.
DosCountAnswer cut_disk_file(OpenHandle& handle);

// Gives the space reserved beyond the end of the file back at once.
DosStatus release_reservation(OpenHandle& handle);

// The DOS close of a disk file: what was gathered goes out, space reserved exactly past the end is
// given back before the close answers, and a new file closed untouched is kept for the open that
// follows (see KeptCreation).
DosStatus close_disk(OpenHandle& handle);

// A process's record locks on a file go with the first close of any of its descriptors of that
// file, so the handles that still have the file open take theirs again.
void take_locks_again(const OpenHandle& closed);

// Whether another disk handle than this one has the same file open.
bool open_elsewhere(const OpenHandle& handle);

enum class Existing : std::uint8_t { keep, cut };

// Opens an existing file: the entry is first reached with O_PATH, which opens nothing, and its
// type settled with fstat, so that no FIFO or device node is ever opened. Reading may follow
// symbolic links inside the drive; writing follows none, so that a file written is always an
// entry of the directory the DOS path names.
DosOpenAnswer open_existing_file(Handle handle, const ResolvedHostPath& resolved, OpenAccess access,
                                 Existing existing);

// The open for writing of a kept creation's name, found without a look-up: the name spelled as
// DOS stores it is reached beneath the drive without following anything, and must be the kept
// file. Nothing when it is not (the look-up then runs as for any other open), or when there is
// no free handle.
std::optional<DosOpenAnswer> open_kept_creation(std::string_view dos_path, OpenAccess access, KeptCreation& kept);

// Creates a new file without following any symbolic link: O_EXCL makes a link in the new name's
// place an existing entry, which is then refused like any other link.
DosOpenAnswer create_new_file(Handle handle, const ResolvedHostPath& resolved);

// What an open or a create meets before the entry: no free handle, then a path that names
// nothing the call can use.
struct OpenStart {
    DosStatus refusal;
    Handle handle = 0;
    ResolvedHostPath path;
};

// looked_up: the path as a look-up made for this call has found it already, which the open takes
// instead of resolving the path; stored: what open_as_stored found of the path spelled as DOS
// stores it.
OpenStart start_open(std::string_view dos_path, PathUse use,
                     std::optional<ResolvedHostPath>&& looked_up = std::nullopt,
                     StoredSpelling stored = StoredSpelling::unknown);

// The open of a path whose every component is spelled on the host as DOS stores it, as most are:
// the entry is reached with O_PATH at once, without a stat to look it up first. Nothing when the
// path is of another kind or no entry so spelled opens, for the look-up to answer as it always
// does; stored then tells whether the path so spelled names nothing, and whether it was opened
// beneath the held folder without crossing a mount (HeldFolder).
std::optional<DosOpenAnswer> open_as_stored(Handle handle, std::string_view dos_path, OpenAccess access,
                                            StoredSpelling& stored);

}  // namespace platform::host
