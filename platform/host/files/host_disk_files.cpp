// Disk files beneath DOS's small calls: bytes read ahead and written in large blocks, and the
// space of what is gathered made sure of first, by the volume's budget or by exact reservations.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "files/host_file_layer_internal.h"
#include "files/host_file_state.h"
#include "signals/host_signals.h"
#include "files/host_space_budget.h"
#include "host_system_calls.h"

namespace platform::host {

namespace {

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
    if (!table.spare_blocks.empty() && table.spare_block_bytes == bytes) {
        handle.block = std::move(table.spare_blocks.back());
        table.spare_blocks.pop_back();
    } else {
        handle.block =
            AlignedBlock(static_cast<std::uint8_t*>(::operator new[](bytes, std::align_val_t{block_alignment})));
    }
    handle.block_bytes = bytes;
    table.buffered_bytes += bytes;
    return true;
}

void release_block(OpenHandle& handle) {
    if (handle.block) {
        HandleTable& table = handle_table();
        table.buffered_bytes -= handle.block_bytes;
        if (table.spare_block_bytes != handle.block_bytes) {
            table.spare_blocks.clear();
            table.spare_block_bytes = handle.block_bytes;
        }
        table.spare_blocks.push_back(std::move(handle.block));
        handle.block_bytes = 0;
    }
    handle.use = BlockUse::idle;
    handle.block_fill = 0;
}

// Writes bytes at a file offset, all of them unless the host fails. Returns how many went out and
// the host error that stopped it (0 when all went out).
std::pair<std::size_t, int> write_at(int fd, const std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
    // A write-out is not made again after a lack of space: no space comes back meanwhile.
    const WriteOutcome outcome = write_all_at(fd, {bytes, count}, offset);
    return {outcome.done, outcome.error};
}

}  // namespace

// Sends the gathered bytes to the file. Returns the file offset up to which they reached it and
// the host error that stopped them (0 when all went out).
std::pair<std::uint64_t, int> flush_gathered(OpenHandle& handle) {
    if (handle.use != BlockUse::gathering) {
        return {handle.position, 0};
    }
    const auto [done, error] =
        write_at(handle.fd.get(), handle.block.get(), handle.block_fill, handle.block_start);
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
        // The space of every gathered byte was made sure of; a file system that still runs out
        // (another writer took the margin, a thin pool, a network server) has lost bytes that
        // earlier calls were told had been written. Outside a write the DOS call has no count to
        // make short, so the loss is answered as a write behind a cache: a write fault.
        note_space_error(space_budget(), handle.device, error);
        return answer_critical_error(critical_code::write_fault, FailingUnit::disk);
    }
    return answer_host_error(error, work, FailingUnit::disk);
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
        const ssize_t count =
            retry_after_signal(-1, pread, handle.fd.get(), target, wanted, static_cast<off_t>(handle.position));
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

namespace {

// Writes this call's bytes straight to the file. A lack of space ends the write short.
DosCountAnswer write_disk_through(OpenHandle& handle, std::span<const std::uint8_t> bytes) {
    const auto [done, error] = write_at(handle.fd.get(), bytes.data(), bytes.size(), handle.position);
    handle.position += done;
    if (error != 0 && !is_space_error(error)) {
        return {answer_host_error(error, Work::write, FailingUnit::disk), 0};
    }
    if (error != 0) {
        note_short_write(error);
    }
    return {{}, static_cast<std::uint16_t>(done)};
}

// The process's file size limit (RLIMIT_FSIZE), read once: only the process itself could change
// it, and it never does.
std::uint64_t file_size_limit() {
    static const std::uint64_t limit = [] {
        rlimit limits{};
        if (getrlimit(RLIMIT_FSIZE, &limits) != 0 || limits.rlim_cur == RLIM_INFINITY) {
            return std::numeric_limits<std::uint64_t>::max();
        }
        return static_cast<std::uint64_t>(limits.rlim_cur);
    }();
    return limit;
}

// Space is reserved in whole 4096-byte units. Below reservation_growth_start a file reserves one
// unit at a time, and always the unit that its next byte goes into, so that a small file never
// holds a reservation past its last allocation unit and the close most often has nothing to give
// back. Beyond it each reservation reserves as much as the file already holds, up to a whole
// block.
constexpr std::uint64_t reservation_unit_bytes = 4096;
constexpr std::uint64_t reservation_growth_start = 16 * 1024;

// The bytes that this process has been granted on the device and that have not reached the file
// yet: what the handles have gathered and what they may still gather.
std::uint64_t outstanding_on(dev_t device) {
    HandleTable& table = handle_table();
    std::uint64_t outstanding = 0;
    for (std::size_t index = 0; index < table.used_end; ++index) {
        const OpenHandle& handle = table.handles[index];
        if (handle.kind != HandleKind::disk || handle.device != device) {
            continue;
        }
        const std::uint64_t from = handle.use == BlockUse::gathering ? handle.block_start : handle.position;
        outstanding += handle.granted_end > from ? handle.granted_end - from : 0;
    }
    return outstanding;
}

// Reserves space exactly from the handle's position on (fallocate). The reservation starts at the
// unit that holds the position, so that the reservations of a file stay whole units even after a
// first write of any length went straight through (unaligned ones cost the file system dearly).
// Returns 0 or the host error.
int reserve_space(OpenHandle& handle, std::uint64_t size_limit) {
    if (!handle.can_reserve) {
        return EOPNOTSUPP;
    }
    const std::uint64_t start = handle.position / reservation_unit_bytes * reservation_unit_bytes;
    std::uint64_t bytes =
        start < reservation_growth_start
            ? reservation_unit_bytes
            : std::clamp<std::uint64_t>(start, reservation_unit_bytes,
                                        std::max<std::uint64_t>(handle.block_bytes, reservation_unit_bytes));
    bytes = std::min(bytes, size_limit - start);
    if (retry_after_signal(-1, fallocate, handle.fd.get(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(start),
                           static_cast<off_t>(bytes)) != 0) {
        return errno;
    }
    handle.reserved_end = std::max(handle.reserved_end, start + bytes);
    handle.granted_end = std::max(handle.granted_end, handle.reserved_end);
    note_exact_reservation(space_budget(), handle.device, bytes);
    return 0;
}

// Makes sure of the space of the bytes gathered from the handle's position on: granted by the
// volume's budget, up to a block, or else reserved exactly. Returns 0 or the host error: a lack
// of space when the budget knows the disk is full.
int secure_space(OpenHandle& handle) {
    // The space may reach past the process's file size limit, which only writes meet: bytes are
    // gathered only below the limit, so the write that meets it is a short write of its own DOS
    // call, not the loss of bytes gathered earlier.
    const std::uint64_t size_limit = file_size_limit();
    if (handle.position >= size_limit) {
        return EFBIG;
    }
    // A grant grows with the file, as a reservation does (reserve_space), up to a block: a small
    // member takes a small part of the volume's credit, so that the budget looks at the free
    // space no more often for many small members than for a few large ones.
    const std::uint64_t grown =
        std::min<std::uint64_t>(std::max(handle.position, reservation_growth_start), handle.block_bytes);
    const std::uint64_t wanted = std::min<std::uint64_t>(grown, size_limit - handle.position);
    const SpaceGrant grant =
        grant_space(space_budget(), handle.fd.get(), handle.device, wanted, outstanding_on(handle.device));
    if (grant.way == SpaceWay::exact) {
        return reserve_space(handle, size_limit);
    }
    if (grant.bytes == 0) {
        return ENOSPC;
    }
    handle.granted_end = handle.position + grant.bytes;
    return 0;
}

// The answer of a write whose gathered bytes met a host error on their way out: this call's bytes
// count as written as far as they reached the file, and a lack of space is a short write, lost
// bytes and all, so that the program sees "Disk full" where the disk filled.
DosCountAnswer answer_failed_write_out(OpenHandle& handle, std::uint64_t call_start, std::size_t done,
                                       std::uint64_t reached, int error) {
    const std::uint64_t reached_here = reached > call_start ? reached - call_start : 0;
    handle.position = call_start + std::min<std::uint64_t>(reached_here, done);
    if (is_space_error(error)) {
        note_space_error(space_budget(), handle.device, error);
        note_short_write(error);
        return {{}, static_cast<std::uint16_t>(handle.position - call_start)};
    }
    return {answer_host_error(error, Work::write, FailingUnit::disk), 0};
}

// Where the space cannot be made sure of (the host error), the gathered bytes go out now and the
// rest of this call, from done on, goes straight to the file: a full disk then gives the exact
// count.
DosCountAnswer write_rest_through(OpenHandle& handle, std::span<const std::uint8_t> bytes,
                                  std::uint64_t call_start, std::size_t done, int error) {
    if (!is_space_error(error)) {
        handle.can_reserve = false;
    }
    if (const auto [reached, flush_error] = flush_gathered(handle); flush_error != 0) {
        return answer_failed_write_out(handle, call_start, done, reached, flush_error);
    }
    DosCountAnswer rest = write_disk_through(handle, bytes.subspan(done));
    if (rest.status.ok()) {
        rest.count = static_cast<std::uint16_t>(done + rest.count);
    }
    return rest;
}

}  // namespace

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
    const bool gather = !lone_write && file_tuning().gather_writes && ensure_block(handle);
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
            if (const auto [reached, error] = flush_gathered(handle); error != 0) {
                return answer_failed_write_out(handle, call_start, done, reached, error);
            }
        }
        if (handle.position + 1 > handle.granted_end) {
            if (const int error = secure_space(handle); error != 0) {
                return write_rest_through(handle, bytes, call_start, done, error);
            }
        }
        if (handle.use != BlockUse::gathering) {
            handle.use = BlockUse::gathering;
            handle.block_start = handle.position;
            handle.block_fill = 0;
        }
        const std::size_t room =
            std::min<std::uint64_t>(handle.block_bytes - handle.block_fill, handle.granted_end - handle.position);
        const std::size_t take = std::min(room, bytes.size() - done);
        // Moved rather than copied: bytes put in the write's place lie in the block already.
        std::memmove(handle.block.get() + handle.block_fill, bytes.data() + done, take);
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
    handle.known_size = handle.position;
    // A file that was empty at the open and has had nothing written is cut at 0 already.
    if (handle.known_empty && handle.position == 0) {
        return {{}, 0};
    }
    if (retry_after_signal(-1, ftruncate, handle.fd.get(), static_cast<off_t>(handle.position)) != 0) {
        return {answer_host_error(errno, Work::write, FailingUnit::disk), 0};
    }
    handle.reserved_end = std::min(handle.reserved_end, handle.position);
    return {{}, 0};
}

namespace {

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
    const auto allocated_end = [](std::uint64_t size, std::uint64_t unit) {
        return (size + unit - 1) / unit * unit;
    };
    // A file that another handle made longer since the seek only holds more: when the size seen
    // at the seek already covers the reservation, nothing is left to give back.
    if (handle.size_seen && reserved_end <= allocated_end(handle.seen_size, handle.seen_unit)) {
        return {};
    }
    struct stat state {};
    if (fstat(handle.fd.get(), &state) != 0) {
        return {answer_host_error(errno, Work::close, FailingUnit::disk), std::nullopt};
    }
    const std::uint64_t unit = state.st_blksize > 0 ? static_cast<std::uint64_t>(state.st_blksize) : 1;
    if (reserved_end <= allocated_end(static_cast<std::uint64_t>(state.st_size), unit)) {
        return {};
    }
    return {{}, static_cast<std::uint64_t>(state.st_size)};
}

}  // namespace

DosStatus release_reservation(OpenHandle& handle) {
    const SpaceLeft left = find_space_left(handle);
    if (!left.cut_at) {
        return left.status;
    }
    if (retry_after_signal(-1, ftruncate, handle.fd.get(), static_cast<off_t>(*left.cut_at)) != 0) {
        return answer_host_error(errno, Work::close, FailingUnit::disk);
    }
    return {};
}

DosStatus close_disk(OpenHandle& handle) {
    DosStatus status = flush_for(handle, Work::close);
    // Space reserved exactly past the end is given back before the close answers, so that the
    // file is as it stays once the program goes on: nothing is cut after another program could
    // have added to it. Under the budget nothing is reserved past the end.
    if (const DosStatus released = release_reservation(handle); status.ok() && !released.ok()) {
        status = released;
    }
    release_block(handle);
    // A new file closed untouched is most often opened again at once (see KeptCreation). Only a
    // file that no other handle has open is kept, so that no other handle's lock is at stake.
    if (status.ok() && handle.created && !handle.written && !open_elsewhere(handle)) {
        host_file_state().kept_creation = KeptCreation{.fd = std::move(handle.fd),
                                                       .device = handle.device,
                                                       .inode = handle.inode,
                                                       .entry = std::move(handle.entry),
                                                       .exclusive = handle.exclusive};
        handle.kind = HandleKind::closed;
        return status;
    }
    const OpenHandle closed{.kind = HandleKind::disk, .device = handle.device, .inode = handle.inode};
    handle.kind = HandleKind::closed;
    if (const int error = handle.fd.close(); error != 0 && status.ok()) {
        status = answer_host_error(error, Work::close, FailingUnit::disk);
    }
    take_locks_again(closed);
    return status;
}

}  // namespace platform::host

namespace platform {

// A read whose bytes all lie in the block read ahead is answered with the block's own bytes, as a
// read into the buffer would copy them, and the bytes read ahead after them are the room ahead;
// any other read is dos_read's, with no room ahead.
DosReadView dos_read_in_place(Handle handle, std::span<std::uint8_t> buffer) {
    host::settle_previous_call();
    host::check_termination_request();
    if (host::OpenHandle* disk = host::find_disk_handle(handle, OpenAccess::write);
        disk != nullptr && buffer.size() <= 0xFFFF && disk->use == host::BlockUse::reading &&
        disk->position >= disk->block_start &&
        disk->position + buffer.size() <= disk->block_start + disk->block_fill) {
        const std::uint8_t* bytes = disk->block.get() + (disk->position - disk->block_start);
        disk->position += buffer.size();
        // The rest of the block stays as it is until a read reaches past it.
        return {{}, {bytes, buffer.size()}, disk->block_start + disk->block_fill - disk->position};
    }
    const DosCountAnswer answer = dos_read(handle, buffer);
    return {answer.status, std::span<const std::uint8_t>(buffer.data(), answer.count)};
}

// The place right after the bytes a disk file's handle has gathered, where a write of size bytes
// fits in the block and in the space granted: the quick way of dos_write takes them there. The
// room is all there is up to the end of the block or of the space granted, whichever comes first:
// writes that go on where the last one ended stay in the block, and their space is sure.
std::span<std::uint8_t> dos_write_place(Handle handle, std::size_t size) {
    host::settle_previous_call();
    host::OpenHandle* disk = host::find_disk_handle(handle, OpenAccess::read);
    if (disk == nullptr || disk->use != host::BlockUse::gathering || disk->block_fill + size > disk->block_bytes ||
        disk->position + size > disk->granted_end) {
        return {};
    }
    const std::uint64_t room =
        std::min<std::uint64_t>(disk->block_bytes - disk->block_fill, disk->granted_end - disk->position);
    return {disk->block.get() + disk->block_fill, static_cast<std::size_t>(room)};
}

}  // namespace platform
