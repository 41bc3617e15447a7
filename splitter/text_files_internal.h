// What the splitter's text files share with their line scanning: the bytes that end a line, the
// failure of a transfer, and the reading of bytes and lines from a file's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "splitter/open_file.h"

namespace splitter {

constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t line_feed = 0x0A;
constexpr std::uint8_t nul = 0x00;
constexpr std::uint8_t end_of_file_mark = 0x1A;
constexpr int no_byte = -1;

// What a read, write, seek or close went to; DOS's plain refusal of it is named after it.
enum class TransferTarget : std::uint8_t { file, device };

inline TransferTarget target_of(const OpenFile& file) {
    return file.device ? TransferTarget::device : TransferTarget::file;
}

// A failed read, write, seek or close: a critical error, a sharing or lock violation, or DOS's
// plain refusal, which names the device or the file.
[[noreturn]] void fail_transfer(TransferTarget target, const platform::DosStatus& status);

// How the bytes at or below 1Ah of a block just read are found: a byte at a time, or 16 or 32
// bytes at once with the processor's SSE2 or AVX2 instructions. The widest way the processor has
// is chosen when the program starts; every way gives the same bits.
enum class LowByteMarking : std::uint8_t { portable, sse2, avx2 };

constexpr std::size_t low_byte_block_words = file_buffer_bytes / 64;

// The ways this processor can run, the portable one first.
std::vector<LowByteMarking> low_byte_markings_here();

// The way in force, and the choice of another one for tests (one of low_byte_markings_here());
// the reset puts back the choice made at the start.
LowByteMarking low_byte_marking_in_force();
void use_low_byte_marking(LowByteMarking way);
void reset_low_byte_marking();

// Sets in words (low_byte_block_words of them) the bit of each of the 512 bytes that is at or
// below 1Ah, byte i in bit i % 64 of word i / 64.
void mark_block(LowByteMarking way, const std::uint8_t* bytes, std::uint64_t* words);

// The index of the first byte at or below 1Ah at or after from (at most the fill) in the
// buffer, or the fill.
inline std::size_t next_low_byte(const OpenFile& file, std::size_t from) {
    std::size_t word = from / 64;
    std::uint64_t bits = file.low_byte_bits[word] & (~std::uint64_t{0} << (from % 64));
    if (bits == 0) {
        // The bit at the fill stops the search.
        do {
            bits = file.low_byte_bits[++word];
        } while (bits == 0);
    }
    return word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
}

// Fetches the next block when the buffer is used up, and meets the end of the data and a disk
// file's 1Ah, which stays where it is and is never read past.
int read_byte_slowly(OpenFile& file);

// Hands out the next byte, or no_byte at the end of the data. Once the end has been met, the
// position stands at the 1Ah or at the end of an empty buffer, so the quick path below never
// hands out a byte after it.
inline int read_byte(OpenFile& file) {
    if (file.position < file.fill) {
        const std::uint8_t byte = file.bytes[file.position];
        if (byte != end_of_file_mark || file.device) {
            ++file.position;
            return byte;
        }
    }
    return read_byte_slowly(file);
}

inline void put_back_byte(OpenFile& file) { --file.position; }

// Reads a line of a file or a device: the one rule of where a line ends. A line that lies in the
// buffer in one piece is handed out where it lies; one that runs over the end of a block, or
// holds a NUL, is gathered in the line store. The bytes are read from DOS exactly as a byte at a
// time would read them: a block is fetched only when a byte past the buffer is needed, and a
// device's block is one byte, in which a 1Ah is an ordinary byte.
std::string_view read_line(OpenFile& file);

}  // namespace splitter
