#include "splitter/text_files.h"

#include <algorithm>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/failure.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/files.h"

namespace splitter {

namespace failure = common::failure;

namespace {

constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t line_feed = 0x0A;
constexpr std::uint8_t nul = 0x00;
constexpr std::uint8_t end_of_file_mark = 0x1A;
constexpr int no_byte = -1;

// DOS 3.0 and later name the cause of a refusal; a sharing or lock violation is reported as such.
bool sharing_or_lock_violation() {
    if (platform::dos_version().major < 3) {
        return false;
    }
    const std::uint16_t code = platform::dos_extended_error().code;
    return code == platform::extended_error::sharing_violation ||
           code == platform::extended_error::lock_violation;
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

// What a read, write, seek or close went to; DOS's plain refusal of it is named after it.
enum class TransferTarget : std::uint8_t { file, device };

TransferTarget target_of(const OpenFile& file) {
    return file.device ? TransferTarget::device : TransferTarget::file;
}

// A failed read, write, seek or close: a critical error, a sharing or lock violation, or DOS's
// plain refusal, which names the device or the file.
[[noreturn]] void fail_transfer(TransferTarget target, const platform::DosStatus& status) {
    if (status.critical) {
        common::fail(critical_failure_number(*status.critical));
    }
    if (sharing_or_lock_violation()) {
        common::fail(failure::permission_denied);
    }
    common::fail(target == TransferTarget::device ? failure::device_io_error
                                                  : failure::path_file_access_error);
}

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

void add_file(TextFiles& files, OpenFile&& file) {
    const auto number = static_cast<std::size_t>(file.number);
    files.open.push_back(std::move(file));
    files.numbered[number] = &files.open.back();
}

void forget_file(TextFiles& files, std::list<OpenFile>::iterator file) {
    files.numbered[static_cast<std::size_t>(file->number)] = nullptr;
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

// Sets the bit of every byte at or below 1Ah among the bytes of a block that has just arrived:
// the candidates for CR, LF, NUL and 1Ah, which all lie there, while the bytes of batch-file
// lines lie above it but for a rare tab. Sixteen bytes take one comparison where the processor
// can: a byte is low when raising it to 1Ah leaves it 1Ah. The bits past the block's end are
// cleared, and the bit at the fill is set as the stop of every search.
void mark_low_bytes(OpenFile& file) {
    const std::uint8_t* bytes = file.buffer.data();
    constexpr std::size_t block_words = file_buffer_bytes / 64;
#if defined(__SSE2__)
    const __m128i highest_special = _mm_set1_epi8(static_cast<char>(end_of_file_mark));
    const auto low_bytes = [&](std::size_t from) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(block, highest_special), highest_special))));
    };
    for (std::size_t word = 0; word < block_words; ++word) {
        const std::size_t from = word * 64;
        file.low_byte_bits[word] = low_bytes(from) | low_bytes(from + 16) << 16 | low_bytes(from + 32) << 32 |
                                   low_bytes(from + 48) << 48;
    }
#else
    for (std::size_t word = 0; word < block_words; ++word) {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < 64; ++i) {
            bits |= static_cast<std::uint64_t>(bytes[word * 64 + i] <= end_of_file_mark) << i;
        }
        file.low_byte_bits[word] = bits;
    }
#endif
    // The buffer's bytes past the fill are left from earlier blocks.
    const std::size_t fill = file.fill;
    const std::size_t last_word = fill / 64;
    const std::uint64_t stop = std::uint64_t{1} << (fill % 64);
    file.low_byte_bits[last_word] = (file.low_byte_bits[last_word] & (stop - 1)) | stop;
    for (std::size_t word = last_word + 1; word < file.low_byte_bits.size(); ++word) {
        file.low_byte_bits[word] = 0;
    }
}

// The index of the first byte at or below 1Ah at or after from (at most the fill) in a disk
// file's buffer, or the fill.
inline std::size_t next_low_byte(const OpenFile& file, std::size_t from) {
    std::size_t word = from / 64;
    std::uint64_t bits = file.low_byte_bits[word] & (~std::uint64_t{0} << (from % 64));
    while (bits == 0) {
        // The bit at the fill stops the search.
        bits = file.low_byte_bits[++word];
    }
    return word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
}

// Fetches the next block from DOS when every byte of the buffer has been handed out.
void refill_buffer(OpenFile& file) {
    const std::size_t size = file.device ? 1 : file_buffer_bytes;
    const platform::DosCountAnswer answer = platform::dos_read(file.handle, std::span(file.buffer.data(), size));
    if (!answer.status.ok()) {
        fail_transfer(target_of(file), answer.status);
    }
    file.fill = answer.count;
    file.position = 0;
    if (answer.count == 0) {
        file.more_data = false;
    }
    if (!file.device) {
        mark_low_bytes(file);
    }
}

// Fetches the next block when the buffer is used up, and meets the end of the data and a disk
// file's 1Ah, which stays where it is and is never read past.
[[gnu::noinline]] int read_byte_slowly(OpenFile& file) {
    if (!file.more_data) {
        return no_byte;
    }
    if (file.position >= file.fill) {
        refill_buffer(file);
        if (!file.more_data) {
            return no_byte;
        }
    }
    const std::uint8_t byte = file.buffer[file.position];
    if (byte == end_of_file_mark && !file.device) {
        file.more_data = false;
        return no_byte;
    }
    ++file.position;
    return byte;
}

// Hands out the next byte, or no_byte at the end of the data. Once the end has been met, the
// position stands at the 1Ah or at the end of an empty buffer, so the quick path below never
// hands out a byte after it.
inline int read_byte(OpenFile& file) {
    if (file.position < file.fill) {
        const std::uint8_t byte = file.buffer[file.position];
        if (byte != end_of_file_mark || file.device) {
            ++file.position;
            return byte;
        }
    }
    return read_byte_slowly(file);
}

void put_back_byte(OpenFile& file) { --file.position; }

void append_to_line(std::string& line, const std::uint8_t* bytes, std::size_t count) {
    if (line.size() + count > longest_text) {
        common::fail(failure::out_of_string_space);
    }
    line.append(reinterpret_cast<const char*>(bytes), count);
}

void append_byte(std::string& line, std::uint8_t byte) { append_to_line(line, &byte, 1); }

// The length of the run of ordinary bytes at the start of [from, to): bytes other than CR, LF,
// NUL and, on a disk file, 1Ah. Lines are long runs of ordinary bytes, so sixteen bytes at a time
// are compared where the processor can, and eight at a time (for any byte below 20h, which all
// four are) where it cannot.
std::size_t ordinary_run(const std::uint8_t* from, const std::uint8_t* to, bool device) {
    const auto special = [device](std::uint8_t byte) {
        return byte == carriage_return || byte == line_feed || byte == nul ||
               (byte == end_of_file_mark && !device);
    };
    const std::uint8_t* p = from;
#if defined(__SSE2__)
    // All four special bytes lie at or below 1Ah: a block without such a byte is passed over with
    // one comparison, and only a block with one is compared exactly.
    const __m128i highest_special = _mm_set1_epi8(static_cast<char>(end_of_file_mark));
    const __m128i cr = _mm_set1_epi8(static_cast<char>(carriage_return));
    const __m128i lf = _mm_set1_epi8(static_cast<char>(line_feed));
    const __m128i zero = _mm_setzero_si128();
    // On a device the 1Ah is ordinary: compare with CR twice instead.
    const __m128i mark = device ? cr : highest_special;
    while (to - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(block, highest_special), block)) != 0) {
            const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                                              _mm_or_si128(_mm_cmpeq_epi8(block, zero), _mm_cmpeq_epi8(block, mark)));
            const int mask = _mm_movemask_epi8(hits);
            if (mask != 0) {
                return static_cast<std::size_t>(p - from) + static_cast<std::size_t>(__builtin_ctz(mask));
            }
        }
        p += 16;
    }
#else
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    while (to - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (((word - ones * 0x20) & ~word & highs) != 0) {
            for (int i = 0; i < 8; ++i) {
                if (special(p[i])) {
                    return static_cast<std::size_t>(p + i - from);
                }
            }
        }
        p += 8;
    }
#endif
    while (p < to && !special(*p)) {
        ++p;
    }
    return static_cast<std::size_t>(p - from);
}

// Takes the ordinary bytes that wait in the buffer into the line in one go.
void take_ordinary_bytes(OpenFile& file, std::string& line) {
    const std::uint8_t* from = file.buffer.data() + file.position;
    const std::size_t run = ordinary_run(from, file.buffer.data() + file.fill, file.device);
    if (run > 0) {
        append_to_line(line, from, run);
        file.position = static_cast<std::uint16_t>(file.position + run);
    }
}

// Writes out the waiting bytes, cutting off the old contents first at the first write-out. The
// bytes of a failed write-out are lost; a short write closes and forgets the file.
void write_out(TextFiles& files, OpenFile& file) {
    if (file.truncate_pending) {
        file.truncate_pending = false;
        const platform::DosCountAnswer cut = platform::dos_write(file.handle, {});
        if (!cut.status.ok()) {
            file.position = 0;
            fail_transfer(target_of(file), cut.status);
        }
    }
    if (file.position == 0) {
        return;
    }
    const std::uint16_t waiting = file.position;
    file.position = 0;
    const platform::DosCountAnswer answer = platform::dos_write(file.handle, std::span(file.buffer.data(), waiting));
    if (!answer.status.ok()) {
        fail_transfer(target_of(file), answer.status);
    }
    if (answer.count < waiting) {
        const int number = file.number;
        drop_handle(file.handle);
        forget_file(files, find_file(files, number));
        common::fail(failure::disk_full);
    }
}

void put_bytes(TextFiles& files, OpenFile& file, const std::uint8_t* bytes, std::size_t count) {
    if (file.device) {
        // A device takes every byte at once; it is never sent the end-of-file mark.
        for (std::size_t i = 0; i < count; ++i) {
            if (bytes[i] == end_of_file_mark) {
                continue;
            }
            file.buffer[0] = bytes[i];
            file.position = 1;
            write_out(files, file);
        }
        return;
    }
    while (count > 0) {
        if (file.position == file_buffer_bytes) {
            write_out(files, file);
        }
        const std::size_t take = std::min(count, file_buffer_bytes - file.position);
        std::memcpy(file.buffer.data() + file.position, bytes, take);
        file.position = static_cast<std::uint16_t>(file.position + take);
        bytes += take;
        count -= take;
    }
}

// The bytes that no component of a name may hold: control bytes, 7Fh, bytes of 80h and above and
// eleven punctuation characters, one flag per byte.
constexpr std::array<bool, 256> refused_name_characters = [] {
    std::array<bool, 256> refused{};
    for (std::size_t c = 0; c < refused.size(); ++c) {
        refused[c] = c < 0x20 || c == 0x7F || c >= 0x80;
    }
    for (const char c : std::string_view("\"+,:;<=>[]|")) {
        refused[static_cast<std::uint8_t>(c)] = true;
    }
    return refused;
}();

constexpr bool is_refused_name_character(std::uint8_t c) { return refused_name_characters[c]; }

// Where the next "\" or "/" stands in a name, or npos.
std::size_t find_separator(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' || name[i] == '/') {
            return i;
        }
    }
    return std::string_view::npos;
}

using platform::upper_case;

// Appends one component of a name as it goes into the full path, or refuses it.
void append_component(std::string& full, std::string_view raw) {
    bool has_dot = false;
    std::size_t characters = 0;
    for (char c : raw) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (is_refused_name_character(byte)) {
            common::fail(failure::bad_file_name);
        }
        if (c == '.') {
            if (has_dot) {
                common::fail(failure::bad_file_name);
            }
            has_dot = true;
            full += '.';
            continue;
        }
        if (!has_dot && characters == 8) {
            // A ninth character without a dot starts the extension.
            full += '.';
            has_dot = true;
        }
        full += upper_case(c);
        ++characters;
    }
}

// Where the backslash before the last component of a full path being built stands, or npos while
// it holds no component. The drive takes the first two places, and may be any byte.
std::size_t find_last_component(const std::string& full) {
    const std::size_t backslash = full.rfind('\\');
    return backslash == std::string::npos || backslash < 2 ? std::string::npos : backslash;
}

// Whether a component holds a wildcard, "*" or "?".
bool holds_wildcard(std::string_view component) {
    return std::any_of(component.begin(), component.end(), [](char c) { return c == '*' || c == '?'; });
}

}  // namespace

std::string make_full_path(std::string_view name) {
    // The path is built in place: the drive, then each component after its backslash. No
    // component holds a backslash, so ".." takes back everything from the last one.
    std::string full;
    full.reserve(longest_full_path + 1);
    if (name.size() >= 2 && name[1] == ':') {
        full += upper_case(name[0]);
        name.remove_prefix(2);
    } else {
        full += static_cast<char>('A' + platform::dos_current_drive());
    }
    full += ':';

    if (name.empty() || (name.front() != '\\' && name.front() != '/')) {
        const char letter = full.front();
        if (letter < 'A' || letter > 'Z') {
            common::fail(failure::device_unavailable);
        }
        const platform::DosDirectoryAnswer current =
            platform::dos_current_directory(static_cast<std::uint8_t>(letter - 'A' + 1));
        if (!current.status.ok()) {
            common::fail(failure::device_unavailable);
        }
        std::string_view directory = current.directory;
        while (!directory.empty()) {
            const std::size_t cut = directory.find('\\');
            full += '\\';
            full += directory.substr(0, cut);
            directory = cut == std::string_view::npos ? std::string_view{} : directory.substr(cut + 1);
        }
    } else {
        name.remove_prefix(1);
    }

    // The remaining characters, component by component; both separators count.
    bool ends_in_separator = name.empty();
    while (!name.empty()) {
        const std::size_t cut = find_separator(name);
        const std::string_view raw = name.substr(0, cut);
        name = cut == std::string_view::npos ? std::string_view{} : name.substr(cut + 1);
        ends_in_separator = cut != std::string_view::npos && name.empty();
        if (raw == ".") {
            continue;
        }
        if (raw == "..") {
            const std::size_t last = find_last_component(full);
            if (last == std::string::npos) {
                common::fail(failure::bad_file_name);
            }
            full.resize(last);
            continue;
        }
        if (raw.starts_with("..")) {
            common::fail(failure::bad_file_name);
        }
        full += '\\';
        append_component(full, raw);
    }
    // The wildcard test looks at the last component of the finished path: a "." or ".." at the
    // end of the name leaves an earlier component last. A wildcard in a directory is passed on.
    const std::size_t last = find_last_component(full);
    if (!ends_in_separator && last != std::string::npos &&
        holds_wildcard(std::string_view(full).substr(last + 1))) {
        common::fail(failure::bad_file_name);
    }
    if (last == std::string::npos || ends_in_separator) {
        full += '\\';
    }
    if (full.size() > longest_full_path) {
        common::fail(failure::bad_file_name);
    }
    return full;
}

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
    std::string full_path = make_full_path(name);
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
            if (created.status.critical) {
                common::fail(critical_failure_number(*created.status.critical));
            }
            if (created.status.error == platform::dos_error::access_denied) {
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
                const bool directory_full =
                    !older_dos && platform::dos_extended_error().code == platform::extended_error::cannot_make_directory_entry;
                common::fail(older_dos || directory_full ? failure::too_many_files : failure::path_file_access_error);
            }
            common::fail(created.status.error == platform::dos_error::file_not_found ? failure::file_not_found
                                                                                     : failure::too_many_files);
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
    file.full_path = std::move(full_path);
    add_file(files, std::move(file));
}

namespace {

// Reads the line feeds that follow a line feed, and one CR after them, into the line, a byte at a
// time: they belong to the line, since a line feed does not end one. False when the data ended.
bool take_line_feed_run(OpenFile& file, std::string& line) {
    for (;;) {
        const int next = read_byte(file);
        if (next == no_byte) {
            return false;
        }
        if (next == line_feed) {
            append_byte(line, line_feed);
            continue;
        }
        if (next == carriage_return) {
            append_byte(line, carriage_return);
        } else {
            put_back_byte(file);
        }
        return true;
    }
}

// Reads a line a byte at a time, as a device hands out its bytes, into line.
void read_line_bytes(OpenFile& file, std::string& line) {
    for (;;) {
        take_ordinary_bytes(file, line);
        const int byte = read_byte(file);
        switch (byte) {
            case no_byte:
                return;
            case carriage_return: {
                if (file.position < file.fill && file.buffer[file.position] == line_feed) {
                    ++file.position;
                    return;
                }
                const int next = read_byte(file);
                if (next != no_byte && next != line_feed) {
                    put_back_byte(file);
                }
                return;
            }
            case line_feed:
                // A line feed does not end a line; it and the line feeds and one CR right after it
                // belong to the line.
                append_byte(line, line_feed);
                if (!take_line_feed_run(file, line)) {
                    return;
                }
                break;
            case nul:
                break;
            default:
                // The first byte of a fresh block, or a 1Ah handed out by a device.
                append_byte(line, static_cast<std::uint8_t>(byte));
                break;
        }
    }
}

// Keeps the bytes of the line that lie in the buffer from `from` to `to` in the line store, before
// the buffer is refilled or where a NUL breaks the line into pieces.
void keep_in_store(OpenFile& file, std::size_t from, std::size_t to) {
    append_to_line(file.line_store, file.buffer.data() + from, to - from);
}

// Fetches the block after the one whose bytes are all handed out; false at the end of the data.
bool next_block(OpenFile& file) {
    if (!file.more_data) {
        return false;
    }
    refill_buffer(file);
    return file.more_data;
}

// Keeps the rest of the block from run_start on in the line store, as the line goes on past it.
void keep_rest_of_block(OpenFile& file, std::size_t run_start) {
    keep_in_store(file, run_start, file.fill);
    file.position = file.fill;
}

// The line that ends at run_end: where it lies in the buffer, or completed in the line store when
// earlier pieces of it are kept there.
std::string_view finish_line(OpenFile& file, std::size_t run_start, std::size_t run_end, bool stored) {
    if (!stored) {
        return {reinterpret_cast<const char*>(file.buffer.data() + run_start), run_end - run_start};
    }
    keep_in_store(file, run_start, run_end);
    return file.line_store;
}

// Ends the line at the CR at `at`; an LF right after it belongs to the end of the line, and when
// the CR is the last byte of the block, the next block tells whether one follows.
std::string_view end_at_carriage_return(OpenFile& file, std::size_t run_start, std::size_t at, bool stored) {
    file.position = static_cast<std::uint16_t>(at + 1);
    if (file.position < file.fill) {
        if (file.buffer[file.position] == line_feed) {
            ++file.position;
        }
        return finish_line(file, run_start, at, stored);
    }
    keep_in_store(file, run_start, at);
    if (const int next = read_byte(file); next != no_byte && next != line_feed) {
        put_back_byte(file);
    }
    return file.line_store;
}

// Reads a line of a disk file. A line that lies in the buffer in one piece is handed out where it
// lies; one that runs over the end of a block, or holds a NUL, is gathered in the line store.
// The bytes are read from DOS exactly as a byte at a time would read them: a block is fetched
// only when a byte past the buffer is needed.
std::string_view read_disk_line(OpenFile& file) {
    std::string& store = file.line_store;
    store.clear();
    bool stored = false;
    std::size_t run_start = file.position;
    for (;;) {
        const std::size_t at = next_low_byte(file, file.position);
        if (at >= file.fill) {
            // The line goes on in the next block, or ends with the data.
            keep_rest_of_block(file, run_start);
            stored = true;
            if (!next_block(file)) {
                return store;
            }
            run_start = 0;
            continue;
        }
        switch (file.buffer[at]) {
            case carriage_return:
                return end_at_carriage_return(file, run_start, at, stored);
            case line_feed: {
                // A line feed does not end a line; it and the line feeds and one CR right after it
                // belong to the line.
                std::size_t after = at + 1;
                while (after < file.fill && file.buffer[after] == line_feed) {
                    ++after;
                }
                if (after < file.fill) {
                    if (file.buffer[after] == carriage_return) {
                        ++after;
                    }
                    file.position = static_cast<std::uint16_t>(after);
                    break;
                }
                // The run of line feeds reaches the end of the block: follow it a byte at a time.
                keep_rest_of_block(file, run_start);
                stored = true;
                if (!take_line_feed_run(file, store)) {
                    return store;
                }
                run_start = file.position;
                break;
            }
            case nul:
                keep_in_store(file, run_start, at);
                stored = true;
                file.position = static_cast<std::uint16_t>(at + 1);
                run_start = file.position;
                break;
            case end_of_file_mark:
                // Nothing at or after it is read.
                file.position = static_cast<std::uint16_t>(at);
                file.more_data = false;
                return finish_line(file, run_start, at, stored);
            default:
                // Another low byte, such as a tab: an ordinary one.
                file.position = static_cast<std::uint16_t>(at + 1);
                break;
        }
    }
}

}  // namespace

std::string_view read_file_line(TextFiles& files, int number) {
    OpenFile& file = open_file_numbered(files, number);
    if (file.mode != FileMode::reading) {
        common::fail(failure::input_past_end);
    }
    if (!file.device) {
        // Most lines end at a CR LF in the buffer with no other low byte before it: handed out
        // where they lie. A 1Ah or the end of the buffer at the position never passes for a CR.
        const std::size_t start = file.position;
        const std::size_t at = next_low_byte(file, start);
        if (at + 1 < file.fill && file.buffer[at] == carriage_return && file.buffer[at + 1] == line_feed) {
            file.position = static_cast<std::uint16_t>(at + 2);
            return {reinterpret_cast<const char*>(file.buffer.data() + start), at - start};
        }
    }
    if (file.position >= file.fill || file.buffer[file.position] == end_of_file_mark) {
        if (read_byte(file) == no_byte) {
            common::fail(failure::input_past_end);
        }
        put_back_byte(file);
    }
    if (!file.device) {
        return read_disk_line(file);
    }
    file.line_store.clear();
    read_line_bytes(file, file.line_store);
    return file.line_store;
}

bool file_at_end(TextFiles& files, int number) {
    OpenFile& file = open_file_numbered(files, number);
    if (file.mode != FileMode::reading) {
        common::fail(failure::bad_file_mode);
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

void write_file_line(TextFiles& files, int number, std::string_view text) {
    OpenFile& file = open_file_numbered(files, number);
    if (file.mode != FileMode::writing) {
        common::fail(failure::bad_file_mode);
    }
    if (file.device || file.position + text.size() + 2 > file_buffer_bytes) {
        // The line runs over the end of the buffer: the text goes in with the write-outs that
        // fall inside it, and so does the CR LF when it does not fit after it.
        put_bytes(files, file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        if (file.device || file.position + std::size_t{2} > file_buffer_bytes) {
            static constexpr std::uint8_t line_end[] = {carriage_return, line_feed};
            put_bytes(files, file, line_end, sizeof line_end);
            return;
        }
        text = {};
    }
    // What is left of the line fits in the buffer: no write-out can fall inside it. The new
    // position is worked out before the bytes go in, so that it is not read back after them.
    std::uint8_t* end = file.buffer.data() + file.position;
    const auto after = static_cast<std::uint16_t>(file.position + text.size() + 2);
    if (!text.empty()) {
        std::memcpy(end, text.data(), text.size());
    }
    end[text.size()] = carriage_return;
    end[text.size() + 1] = line_feed;
    file.position = after;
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
