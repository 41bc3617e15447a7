#include "splitter/text_files.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "common/failure.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "splitter/text_files_internal.h"

namespace splitter {

namespace failure = common::failure;

namespace {

// DOS 3.0 and later name the cause of a refusal; a sharing or lock violation is reported as such.
bool sharing_or_lock_violation() {
    if (platform::dos_version().major < 3) {
        return false;
    }
    const std::uint16_t code = platform::dos_extended_error().code;
    return code == platform::extended_error::sharing_violation || code == platform::extended_error::lock_violation;
}

// The message of a critical error that the program's handler answered.
int critical_failure_number(const platform::CriticalError& critical) {
    if (critical.sharing_or_lock) {
        return failure::permission_denied;
    }
    switch (critical.code) {
        case platform::critical_code::write_protected:
            return failure::permission_denied;
        case platform::critical_code::unknown_unit:
            return failure::device_unavailable;
        case platform::critical_code::not_ready:
            return critical.character_device ? failure::device_timeout : failure::disk_not_ready;
        case platform::critical_code::unknown_media:
            return failure::disk_media_error;
        case platform::critical_code::out_of_paper:
            return failure::out_of_paper;
        case platform::critical_code::write_fault:
            return failure::device_fault;
        default:
            return failure::device_io_error;
    }
}

}  // namespace

// A failed read, write, seek or close: a critical error, a sharing or lock violation, or DOS's
// plain refusal, which names the device or the file.
[[noreturn]] void fail_transfer(TransferTarget target, const platform::DosStatus& status) {
    if (status.critical) {
        common::fail(critical_failure_number(*status.critical));
    }
    if (sharing_or_lock_violation()) {
        common::fail(failure::permission_denied);
    }
    common::fail(target == TransferTarget::device ? failure::device_io_error : failure::path_file_access_error);
}

namespace {

// Closes a handle that is being given up after a failure; what DOS answers no longer matters.
void drop_handle(platform::Handle handle) { (void)platform::dos_close(handle); }

inline std::list<OpenFile>::iterator find_file(TextFiles& files, int number) {
    auto file = files.open.begin();
    while (file != files.open.end() && file->number != number) {
        ++file;
    }
    return file;
}

inline OpenFile& open_file_numbered(TextFiles& files, int number) {
    OpenFile* file = number >= 0 && number < 256 ? files.numbered[static_cast<std::size_t>(number)] : nullptr;
    if (file == nullptr) {
        common::fail(failure::bad_file_name_or_number);
    }
    return *file;
}

// The file open under the number in the mode; a number that is not open ends with "Bad file
// name or number", and one open in the other mode with the failure given.
inline OpenFile& open_file_in_mode(TextFiles& files, int number, FileMode mode, int other_mode_failure) {
    if (number >= 0 && number < 256) {
        const auto& in_mode = mode == FileMode::reading ? files.numbered_for_reading : files.numbered_for_writing;
        if (OpenFile* file = in_mode[static_cast<std::size_t>(number)]) {
            return *file;
        }
    }
    (void)open_file_numbered(files, number);
    common::fail(other_mode_failure);
}

void add_file(TextFiles& files, OpenFile&& file) {
    const auto number = static_cast<std::size_t>(file.number);
    const FileMode mode = file.mode;
    files.open.push_back(std::move(file));
    files.numbered[number] = &files.open.back();
    (mode == FileMode::reading ? files.numbered_for_reading : files.numbered_for_writing)[number] =
        &files.open.back();
}

void forget_file(TextFiles& files, std::list<OpenFile>::iterator file) {
    const auto number = static_cast<std::size_t>(file->number);
    files.numbered[number] = nullptr;
    files.numbered_for_reading[number] = nullptr;
    files.numbered_for_writing[number] = nullptr;
    files.open.erase(file);
}

void check_new_number(TextFiles& files, std::string_view name, int number) {
    if (number < 1 || number > 255 || name.empty()) {
        common::fail(failure::bad_file_name_or_number);
    }
    if (find_file(files, number) != files.open.end()) {
        common::fail(failure::file_already_open);
    }
}

// Asks DOS whether the handle is a character device and switches a device to raw mode. A failure
// gives the handle up first.
bool settle_device(platform::Handle handle) {
    const platform::DosDeviceInfoAnswer info = platform::dos_get_device_info(handle);
    if (!info.status.ok()) {
        drop_handle(handle);
        fail_transfer(TransferTarget::device, info.status);
    }
    if ((info.info & platform::device_bit::character_device) == 0) {
        return false;
    }
    const auto raw = static_cast<std::uint16_t>((info.info & 0x00FF) | platform::device_bit::raw_mode);
    const platform::DosStatus status = platform::dos_set_device_info(handle, raw);
    if (!status.ok()) {
        drop_handle(handle);
        if (status.critical) {
            common::fail(critical_failure_number(*status.critical));
        }
        common::fail(failure::device_io_error);
    }
    return true;
}

// The message for a refused open: code 3 is a missing path, code 5 a sharing violation or a
// refused access, any other code the operation's own message.
[[noreturn]] void fail_open(const platform::DosStatus& status, int other_codes_failure) {
    if (status.critical) {
        common::fail(critical_failure_number(*status.critical));
    }
    if (status.error == platform::dos_error::path_not_found) {
        common::fail(failure::path_not_found);
    }
    if (status.error == platform::dos_error::too_many_open_files) {
        // No free handle, for the collection as for a member.
        common::fail(failure::too_many_files);
    }
    if (status.error == platform::dos_error::access_denied) {
        // The machine names a file that this program has open under another name: the same
        // refusal as for the same full path.
        if (platform::dos_extended_error().code == platform::extended_error::open_in_this_program) {
            common::fail(failure::file_already_open);
        }
        common::fail(sharing_or_lock_violation() ? failure::permission_denied : failure::path_file_access_error);
    }
    common::fail(other_codes_failure);
}


// Settles where the next bytes of a disk file go: the place DOS has for its next write when there
// is room for a whole buffer there, else the buffer.
void take_write_place(OpenFile& file) {
    file.out = file.buffer.data();
    file.out_end = file.out + file_buffer_bytes;
    if (!file.device) {
        if (const std::span<std::uint8_t> place = platform::dos_write_place(file.handle, file_buffer_bytes);
            place.size() >= file_buffer_bytes) {
            file.out = place.data();
            file.out_end = place.data() + place.size();
        }
    }
}

// After a write-out of written bytes from out: the next buffer lies right after them when the
// place has room for it, else where DOS now says.
inline void move_write_place(OpenFile& file, std::size_t written) {
    if (static_cast<std::size_t>(file.out_end - file.out) >= written + file_buffer_bytes) {
        file.out += written;
    } else {
        take_write_place(file);
    }
}

// Cuts off a disk file's old contents, at its first write-out.
[[gnu::noinline]] void cut_old_contents(OpenFile& file) {
    file.truncate_pending = false;
    const platform::DosCountAnswer cut = platform::dos_write(file.handle, {});
    if (!cut.status.ok()) {
        file.position = 0;
        fail_transfer(target_of(file), cut.status);
    }
}

// A write-out that failed, whose bytes are lost, or that was short, which closes and forgets the
// file.
[[noreturn, gnu::noinline]] void fail_write_out(TextFiles& files, OpenFile& file,
                                                const platform::DosCountAnswer& answer) {
    if (!answer.status.ok()) {
        take_write_place(file);
        fail_transfer(target_of(file), answer.status);
    }
    const int number = file.number;
    drop_handle(file.handle);
    forget_file(files, find_file(files, number));
    common::fail(failure::disk_full);
}

// Writes out the waiting bytes, cutting off the old contents first at the first write-out. The
// bytes of a failed write-out are lost; a short write closes and forgets the file.
inline void write_out(TextFiles& files, OpenFile& file) {
    if (file.truncate_pending) [[unlikely]] {
        cut_old_contents(file);
    }
    if (file.position == 0) {
        return;
    }
    const std::uint16_t waiting = file.position;
    file.position = 0;
    const platform::DosCountAnswer answer = platform::dos_write(file.handle, std::span(file.out, waiting));
    if (!answer.status.ok() || answer.count < waiting) [[unlikely]] {
        fail_write_out(files, file, answer);
    }
    move_write_place(file, waiting);
}

void put_bytes(TextFiles& files, OpenFile& file, const std::uint8_t* bytes, std::size_t count) {
    if (file.device) {
        // A device takes every byte at once; it is never sent the end-of-file mark.
        for (std::size_t i = 0; i < count; ++i) {
            if (bytes[i] == end_of_file_mark) {
                continue;
            }
            file.out[0] = bytes[i];
            file.position = 1;
            write_out(files, file);
        }
        return;
    }
    // The buffer is written out when it is full and more bytes follow. Where the place has room
    // for the next buffer after this one, the bytes that go into it are copied with this buffer's
    // at once, and the write-out moves on to them. A copy spans at most the two buffers, which
    // keeps it to the short moves that copy fastest.
    for (;;) {
        const std::size_t reach = file.out_end - file.out >= 2 * std::ptrdiff_t{file_buffer_bytes}
                                      ? 2 * file_buffer_bytes
                                      : file_buffer_bytes;
        const std::size_t take = std::min(count, reach - file.position);
        if (take > 0) {
            std::memcpy(file.out + file.position, bytes, take);
        }
        bytes += take;
        count -= take;
        std::size_t laid = file.position + take;
        while (laid > file_buffer_bytes || (laid == file_buffer_bytes && count > 0)) {
            file.position = file_buffer_bytes;
            write_out(files, file);
            laid -= file_buffer_bytes;
        }
        file.position = static_cast<std::uint16_t>(laid);
        if (count == 0) {
            return;
        }
    }
}


// The message for a refused create of a file that an open found missing.
[[noreturn]] void fail_create(const platform::DosStatus& status) {
    if (status.critical) {
        common::fail(critical_failure_number(*status.critical));
    }
    if (status.error == platform::dos_error::access_denied) {
        // The file appeared since the open and another process holds it.
        if (sharing_or_lock_violation()) {
            common::fail(failure::permission_denied);
        }
        if (platform::dos_extended_error().code == platform::extended_error::open_in_this_program) {
            common::fail(failure::file_already_open);
        }
        // DOS before 3.0 names no cause; a full directory (extended error 52h) is also
        // reported as too many files, as the older DOS versions do.
        const bool older_dos = platform::dos_version().major < 3;
        const bool directory_full = !older_dos && platform::dos_extended_error().code ==
                                                      platform::extended_error::cannot_make_directory_entry;
        common::fail(older_dos || directory_full ? failure::too_many_files : failure::path_file_access_error);
    }
    if (status.error == platform::dos_error::path_not_found) {
        // The folder went away between the open that found the name missing and the create.
        common::fail(failure::path_not_found);
    }
    common::fail(status.error == platform::dos_error::file_not_found ? failure::file_not_found
                                                                     : failure::too_many_files);
}

}  // namespace

void open_for_reading(TextFiles& files, std::string_view name, int number) {
    check_new_number(files, name, number);
    std::string full_path = make_full_path(name);
    const platform::DosOpenAnswer opened = platform::dos_open(full_path, platform::OpenAccess::read);
    if (!opened.status.ok()) {
        fail_open(opened.status, failure::file_not_found);
    }
    OpenFile file;
    file.number = number;
    file.mode = FileMode::reading;
    file.handle = opened.handle;
    file.device = settle_device(opened.handle);
    file.more_data = true;
    file.full_path = std::move(full_path);
    add_file(files, std::move(file));
}

void open_for_writing(TextFiles& files, std::string_view name, int number) {
    check_new_number(files, name, number);
    open_full_path_for_writing(files, make_full_path(name), number);
}

void open_full_path_for_writing(TextFiles& files, std::string full_path, int number) {
    check_new_number(files, full_path, number);
    for (const OpenFile& other : files.open) {
        if (other.full_path == full_path) {
            common::fail(failure::file_already_open);
        }
    }

    platform::DosOpenAnswer opened = platform::dos_open(full_path, platform::OpenAccess::write);
    if (!opened.status.ok() && !opened.status.critical &&
        opened.status.error == platform::dos_error::file_not_found) {
        const platform::DosOpenAnswer created = platform::dos_create(full_path);
        if (!created.status.ok()) {
            fail_create(created.status);
        }
        const platform::DosStatus closed = platform::dos_close(created.handle);
        if (!closed.ok()) {
            fail_transfer(TransferTarget::file, closed);
        }
        opened = platform::dos_open(full_path, platform::OpenAccess::write);
        if (!opened.status.ok()) {
            if (!opened.status.critical && opened.status.error == platform::dos_error::file_not_found) {
                common::fail(failure::file_not_found);
            }
            if (!opened.status.critical && opened.status.error == platform::dos_error::path_not_found) {
                common::fail(failure::too_many_files);
            }
            fail_open(opened.status, failure::too_many_files);
        }
    } else if (!opened.status.ok()) {
        fail_open(opened.status, failure::too_many_files);
    }

    OpenFile file;
    file.number = number;
    file.mode = FileMode::writing;
    file.handle = opened.handle;
    file.device = settle_device(opened.handle);
    file.truncate_pending = !file.device;
    file.capacity = file.device ? 0 : file_buffer_bytes;
    file.full_path = std::move(full_path);
    add_file(files, std::move(file));
    // The record has its place in the list now, so the buffer's address holds.
    take_write_place(files.open.back());
}

std::string_view read_file_line(TextFiles& files, int number) {
    OpenFile& file = open_file_in_mode(files, number, FileMode::reading, failure::input_past_end);
    // Most lines end at a CR LF in the buffer with no other low byte before it: handed out where
    // they lie. A 1Ah or the end of the buffer at the position never passes for a CR, and neither
    // does a device's one byte, in which a 1Ah is an ordinary byte: no pair fits in it.
    const std::size_t start = file.position;
    const std::size_t at = next_low_byte(file, start);
    // The CR and the LF are compared as one 16-bit word, CR first in memory either way round.
    constexpr std::uint16_t cr_lf = carriage_return | line_feed << 8;
    constexpr std::uint16_t cr_lf_in_memory =
        std::endian::native == std::endian::little ? cr_lf : static_cast<std::uint16_t>(cr_lf >> 8 | cr_lf << 8);
    std::uint16_t pair = 0;
    if (at + 1 < file.fill) {
        std::memcpy(&pair, file.bytes + at, sizeof pair);
    }
    if (pair == cr_lf_in_memory) {
        file.position = static_cast<std::uint16_t>(at + 2);
        return {reinterpret_cast<const char*>(file.bytes + start), at - start};
    }
    if (file.position >= file.fill || file.bytes[file.position] == end_of_file_mark) {
        if (read_byte(file) == no_byte) {
            common::fail(failure::input_past_end);
        }
        put_back_byte(file);
    }
    return read_line(file);
}

bool file_at_end(TextFiles& files, int number) {
    OpenFile& file = open_file_in_mode(files, number, FileMode::reading, failure::bad_file_mode);
    // A byte waits in the buffer that read_byte would hand out: more follows, nothing to fetch.
    // Once the end has been met no byte waits there (see read_byte).
    if (file.position < file.fill && (file.bytes[file.position] != end_of_file_mark || file.device)) {
        return false;
    }
    if (!file.more_data) {
        return true;
    }
    if (read_byte(file) == no_byte) {
        return true;
    }
    put_back_byte(file);
    return false;
}

namespace {

// Puts the text and CR LF at `at`, where there is room for them.
inline void lay_line(std::uint8_t* at, std::string_view text) {
    if (!text.empty()) [[likely]] {
        std::memcpy(at, text.data(), text.size());
    }
    at[text.size()] = carriage_return;
    at[text.size() + 1] = line_feed;
}

// A line that runs over the end of the buffer, or goes to a device: the text and the CR LF go in
// with the write-outs that fall inside them. A line that ends in the next buffer, where the place
// has room for it, is laid in at once, and the full buffer goes out.
[[gnu::noinline]] void write_line_across(TextFiles& files, OpenFile& file, std::string_view text) {
    const std::size_t after = file.position + text.size() + 2;
    if (file.capacity == file_buffer_bytes && after <= 2 * file_buffer_bytes &&
        file.out_end - file.out >= 2 * std::ptrdiff_t{file_buffer_bytes}) {
        lay_line(file.out + file.position, text);
        file.position = file_buffer_bytes;
        write_out(files, file);
        file.position = static_cast<std::uint16_t>(after - file_buffer_bytes);
        return;
    }
    static constexpr std::uint8_t line_end[] = {carriage_return, line_feed};
    put_bytes(files, file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    put_bytes(files, file, line_end, sizeof line_end);
}

}  // namespace

void write_file_line(TextFiles& files, int number, std::string_view text) {
    OpenFile& file = open_file_in_mode(files, number, FileMode::writing, failure::bad_file_mode);
    // The new position is worked out before the bytes go in, so that it is not read back after
    // them.
    const std::size_t after = file.position + text.size() + 2;
    if (after > file.capacity) {
        write_line_across(files, file, text);
        return;
    }
    // The line fits in the buffer: no write-out can fall inside it.
    lay_line(file.out + file.position, text);
    file.position = static_cast<std::uint16_t>(after);
}

void close_file(TextFiles& files, int number) {
    auto found = find_file(files, number);
    if (found == files.open.end()) {
        return;
    }
    // Whatever fails while the file is being closed, the file is given up first: its record is
    // dropped and its handle closed, so nothing is tried twice.
    OpenFile& file = *found;
    const platform::Handle handle = file.handle;
    try {
        if (file.mode == FileMode::writing && !file.device) {
            write_out(files, file);
            const platform::DosSeekAnswer moved = platform::dos_seek_to_end(handle);
            if (!moved.status.ok()) {
                fail_transfer(TransferTarget::file, moved.status);
            }
        }
    } catch (const common::Failure&) {
        auto still_open = find_file(files, number);
        if (still_open != files.open.end()) {
            forget_file(files, still_open);
            drop_handle(handle);
        }
        throw;
    }
    const TransferTarget target = target_of(file);
    forget_file(files, found);
    const platform::DosStatus closed = platform::dos_close(handle);
    if (!closed.ok()) {
        // The record is gone already; one more close makes sure DOS lets the handle go too.
        drop_handle(handle);
        fail_transfer(target, closed);
    }
}

void close_all_files(TextFiles& files) {
    while (!files.open.empty()) {
        close_file(files, files.open.front().number);
    }
}

}  // namespace splitter
