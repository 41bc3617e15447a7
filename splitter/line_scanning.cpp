// The line scanning of the splitter's text files: where the bytes at or below 1Ah lie in a block
// just read, the runs of ordinary bytes, and the lines cut from the buffer.
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/failure.h"
#include "platform/files.h"
#include "splitter/text_files_internal.h"

namespace splitter {

namespace failure = common::failure;

namespace {

// The bits of the 512 bytes of a block, 64 bytes to a word, one way after the other; the
// processor looks at 16 or 32 bytes at once where it can.
void mark_portably(const std::uint8_t* bytes, std::uint64_t* words) {
    for (std::size_t word = 0; word < low_byte_block_words; ++word) {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < 64; ++i) {
            bits |= static_cast<std::uint64_t>(bytes[word * 64 + i] <= end_of_file_mark) << i;
        }
        words[word] = bits;
    }
}

// A saturating add of 65h to a byte sets its top bit exactly when the byte lies above 1Ah (1Bh
// and above reach 80h, 1Ah stays at 7Fh), so one add and one movemask find the bytes that are not
// low, 16 or 32 at a time.
constexpr std::uint8_t above_low_bytes = 0x80 - (end_of_file_mark + 1);

#if defined(__SSE2__)
void mark_with_sse2(const std::uint8_t* bytes, std::uint64_t* words) {
    const __m128i lift = _mm_set1_epi8(static_cast<char>(above_low_bytes));
    const auto high_bytes = [&](std::size_t from) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
        return static_cast<std::uint64_t>(
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_adds_epu8(block, lift))));
    };
    for (std::size_t word = 0; word < low_byte_block_words; ++word) {
        const std::size_t from = word * 64;
        words[word] = ~(high_bytes(from) | high_bytes(from + 16) << 16 | high_bytes(from + 32) << 32 |
                        high_bytes(from + 48) << 48);
    }
}
#endif

#if defined(__x86_64__)
[[gnu::target("avx2")]] void mark_with_avx2(const std::uint8_t* bytes, std::uint64_t* words) {
    const __m256i lift = _mm256_set1_epi8(static_cast<char>(above_low_bytes));
#pragma GCC unroll 8
    for (std::size_t word = 0; word < low_byte_block_words; ++word) {
        const auto* from = reinterpret_cast<const __m256i*>(bytes + word * 64);
        const auto high_first =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_adds_epu8(_mm256_loadu_si256(from), lift)));
        const auto high_second =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_adds_epu8(_mm256_loadu_si256(from + 1), lift)));
        words[word] = ~(std::uint64_t{high_first} | std::uint64_t{high_second} << 32);
    }
}
#endif

// The widest way this processor has, asked once at the start.
LowByteMarking widest_marking() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        return LowByteMarking::avx2;
    }
#endif
#if defined(__SSE2__)
    return LowByteMarking::sse2;
#else
    return LowByteMarking::portable;
#endif
}

// The way in force: settled here at the start, and only by use_low_byte_marking after it.
LowByteMarking marking_in_force = widest_marking();

// Sets the bit of every byte at or below 1Ah among the bytes of a block that has just arrived:
// the candidates for CR, LF, NUL and 1Ah, which all lie there, while the bytes of batch-file
// lines lie above it but for a rare tab. The bits past the block's end are cleared, and the bit
// at the fill is set as the stop of every search.
void mark_low_bytes(OpenFile& file) {
    mark_block(marking_in_force, file.bytes, file.low_byte_bits.data());
    const std::size_t fill = file.fill;
    if (fill == file_buffer_bytes) {
        // A whole block, as most are: the stop is the word past it.
        file.low_byte_bits.back() = 1;
        return;
    }
    // The buffer's bytes past the fill are left from earlier blocks.
    const std::size_t last_word = fill / 64;
    const std::uint64_t stop = std::uint64_t{1} << (fill % 64);
    file.low_byte_bits[last_word] = (file.low_byte_bits[last_word] & (stop - 1)) | stop;
    for (std::size_t word = last_word + 1; word < file.low_byte_bits.size(); ++word) {
        file.low_byte_bits[word] = 0;
    }
}

// Fetches the next block from DOS when every byte of the buffer has been handed out. A disk
// file's block is read in place: its bytes are looked at where DOS holds them. A short block
// handed out there (the last one) is copied into the buffer, since the marking looks at a whole
// block's bytes.
void refill_buffer(OpenFile& file) {
    if (file.device) {
        const platform::DosCountAnswer answer = platform::dos_read(file.handle, std::span(file.buffer.data(), 1));
        if (!answer.status.ok()) {
            fail_transfer(target_of(file), answer.status);
        }
        file.bytes = file.buffer.data();
        file.fill = answer.count;
        file.ahead = 0;
    } else {
        const platform::DosReadView answer = platform::dos_read_in_place(file.handle, file.buffer);
        if (!answer.status.ok()) {
            fail_transfer(target_of(file), answer.status);
        }
        file.bytes = answer.bytes.data();
        file.fill = static_cast<std::uint16_t>(answer.bytes.size());
        file.ahead = answer.ahead;
        if (file.fill < file_buffer_bytes && file.bytes != file.buffer.data()) {
            if (file.fill > 0) {
                std::memcpy(file.buffer.data(), file.bytes, file.fill);
            }
            file.bytes = file.buffer.data();
            file.ahead = 0;
        }
    }
    file.position = 0;
    if (file.fill == 0) {
        file.more_data = false;
    }
    mark_low_bytes(file);
}

}  // namespace

std::vector<LowByteMarking> low_byte_markings_here() {
    std::vector<LowByteMarking> ways{LowByteMarking::portable};
#if defined(__SSE2__)
    ways.push_back(LowByteMarking::sse2);
#endif
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        ways.push_back(LowByteMarking::avx2);
    }
#endif
    return ways;
}

LowByteMarking low_byte_marking_in_force() { return marking_in_force; }

void use_low_byte_marking(LowByteMarking way) { marking_in_force = way; }

void reset_low_byte_marking() { marking_in_force = widest_marking(); }

void mark_block(LowByteMarking way, const std::uint8_t* bytes, std::uint64_t* words) {
    switch (way) {
#if defined(__x86_64__)
        case LowByteMarking::avx2:
            mark_with_avx2(bytes, words);
            return;
#endif
#if defined(__SSE2__)
        case LowByteMarking::sse2:
            mark_with_sse2(bytes, words);
            return;
#endif
        default:
            mark_portably(bytes, words);
            return;
    }
}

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
    const std::uint8_t byte = file.bytes[file.position];
    if (byte == end_of_file_mark && !file.device) {
        file.more_data = false;
        return no_byte;
    }
    ++file.position;
    return byte;
}

namespace {

// A line of this many bytes must fit in a text.
void check_line_length(std::size_t length) {
    if (length > longest_text) {
        common::fail(failure::out_of_string_space);
    }
}

void append_to_line(std::string& line, const std::uint8_t* bytes, std::size_t count) {
    check_line_length(line.size() + count);
    line.append(reinterpret_cast<const char*>(bytes), count);
}

void append_byte(std::string& line, std::uint8_t byte) { append_to_line(line, &byte, 1); }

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

}  // namespace

namespace {

// Keeps the bytes of the line from `from` to `to` in the line store, before the buffer is refilled
// or where a NUL breaks the line into pieces.
void keep_in_store(OpenFile& file, const std::uint8_t* from, const std::uint8_t* to) {
    append_to_line(file.line_store, from, static_cast<std::size_t>(to - from));
}

// Fetches the block after the one whose bytes are all handed out; false at the end of the data.
bool next_block(OpenFile& file) {
    if (!file.more_data) {
        return false;
    }
    refill_buffer(file);
    return file.more_data;
}

// Keeps the rest of the block from run on in the line store, as the line goes on past it.
void keep_rest_of_block(OpenFile& file, const std::uint8_t* run) {
    keep_in_store(file, run, file.bytes + file.fill);
    file.position = file.fill;
}

// The bytes of a line left where they lie, from run to end.
std::string_view line_in_place(const std::uint8_t* run, const std::uint8_t* end) {
    const auto length = static_cast<std::size_t>(end - run);
    check_line_length(length);
    return {reinterpret_cast<const char*>(run), length};
}

// The line that ends at `at` in the buffer: where it lies, or completed in the line store when
// earlier pieces of it are kept there.
std::string_view finish_line(OpenFile& file, const std::uint8_t* run, std::size_t at, bool stored) {
    if (!stored) {
        return line_in_place(run, file.bytes + at);
    }
    keep_in_store(file, run, file.bytes + at);
    return file.line_store;
}

// The line runs on past the end of the block: it goes on in the next one, where the run of its
// bytes goes on. When the block that follows comes right after this one in memory and this one
// stays (DosReadView::ahead), the line is left where it lies; else its bytes so far are kept in
// the line store first. False when the data ends, with the line in line.
bool run_into_next_block(OpenFile& file, const std::uint8_t*& run, bool& stored, std::string_view& line) {
    const std::uint8_t* end = file.bytes + file.fill;
    if (stored || file.ahead < file_buffer_bytes) {
        keep_rest_of_block(file, run);
        stored = true;
        if (!next_block(file)) {
            line = file.line_store;
            return false;
        }
        run = file.bytes;
        return true;
    }
    // The line so far must fit in a text, as it would have to in the store.
    check_line_length(static_cast<std::size_t>(end - run));
    file.position = file.fill;
    if (!next_block(file)) {
        line = line_in_place(run, end);
        return false;
    }
    if (file.bytes != end) {
        // The block lies elsewhere after all (a last, short one is copied into the buffer): the
        // bytes so far, which stay valid with it, go to the store.
        keep_in_store(file, run, end);
        stored = true;
        run = file.bytes;
    }
    return true;
}

// Ends the line at the CR at `at`; an LF right after it belongs to the end of the line, and when
// the CR is the last byte of the block, the next block tells whether one follows.
std::string_view end_at_carriage_return(OpenFile& file, const std::uint8_t* run, std::size_t at, bool stored) {
    file.position = static_cast<std::uint16_t>(at + 1);
    if (file.position < file.fill) {
        if (file.bytes[file.position] == line_feed) {
            ++file.position;
        }
        return finish_line(file, run, at, stored);
    }
    keep_in_store(file, run, file.bytes + at);
    if (const int next = read_byte(file); next != no_byte && next != line_feed) {
        put_back_byte(file);
    }
    return file.line_store;
}

// Where the run of line feeds from the one at `at` ends in the block, one CR right after it
// included; nothing when the run reaches the end of the block.
std::optional<std::size_t> end_of_line_feed_run(const OpenFile& file, std::size_t at) {
    std::size_t after = at + 1;
    while (after < file.fill && file.bytes[after] == line_feed) {
        ++after;
    }
    if (after == file.fill) {
        return std::nullopt;
    }
    return file.bytes[after] == carriage_return ? after + 1 : after;
}

// Keeps the bytes of the line before the NUL at `at` in the line store and steps over the NUL;
// the run of the line's bytes goes on after it.
const std::uint8_t* drop_nul(OpenFile& file, const std::uint8_t* run, std::size_t at) {
    keep_in_store(file, run, file.bytes + at);
    file.position = static_cast<std::uint16_t>(at + 1);
    return file.bytes + file.position;
}

}  // namespace

std::string_view read_line(OpenFile& file) {
    std::string& store = file.line_store;
    store.clear();
    bool stored = false;
    // Where the run of the line's bytes that are not kept in the store begins.
    const std::uint8_t* run = file.bytes + file.position;
    for (;;) {
        const std::size_t at = next_low_byte(file, file.position);
        if (at >= file.fill) {
            // The line goes on in the next block, or ends with the data.
            if (std::string_view line; !run_into_next_block(file, run, stored, line)) {
                return line;
            }
            continue;
        }
        switch (file.bytes[at]) {
            case carriage_return:
                return end_at_carriage_return(file, run, at, stored);
            case line_feed: {
                // A line feed does not end a line; it and the line feeds and one CR right after it
                // belong to the line.
                if (const std::optional<std::size_t> after = end_of_line_feed_run(file, at)) {
                    file.position = static_cast<std::uint16_t>(*after);
                    break;
                }
                // The run of line feeds reaches the end of the block: follow it a byte at a time.
                keep_rest_of_block(file, run);
                stored = true;
                if (!take_line_feed_run(file, store)) {
                    return store;
                }
                run = file.bytes + file.position;
                break;
            }
            case nul:
                run = drop_nul(file, run, at);
                stored = true;
                break;
            case end_of_file_mark:
                if (!file.device) {
                    // Nothing at or after it is read.
                    file.position = static_cast<std::uint16_t>(at);
                    file.more_data = false;
                    return finish_line(file, run, at, stored);
                }
                [[fallthrough]];  // a device hands a 1Ah out like any other byte
            default:
                // Another low byte, such as a tab: an ordinary one.
                file.position = static_cast<std::uint16_t>(at + 1);
                break;
        }
    }
}

}  // namespace splitter
