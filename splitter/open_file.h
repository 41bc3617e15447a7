// One of the splitter's sequential text files while it is open: its DOS handle, its 512-byte
// buffer and where reading or writing stands in it (splitter/text_files.h opens and closes them,
// the line scanning reads them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace splitter {

enum class FileMode : std::uint8_t { reading, writing };

constexpr std::size_t file_buffer_bytes = 512;
constexpr std::size_t longest_text = 32767;
constexpr std::size_t longest_full_path = 129;

// One open file.
struct OpenFile {
    int number = 0;  // the caller's name for the file, 1 to 255
    FileMode mode = FileMode::reading;
    platform::Handle handle = 0;
    bool device = false;  // a character device: one byte at a time
    std::array<std::uint8_t, file_buffer_bytes> buffer{};
    // Reading: the bytes of the block just read, in the buffer or where DOS holds them (a disk
    // file's block read in place), valid until the next read of the file.
    const std::uint8_t* bytes = nullptr;
    // Writing: where the waiting bytes are put, the buffer or the place DOS has for the next
    // write (a disk file's block of gathered writes), and the end of the room there. The place
    // may hold room for more than one buffer: a write-out moves on in it while the next buffer
    // fits, and takes it afresh when not.
    std::uint8_t* out = nullptr;
    std::uint8_t* out_end = nullptr;
    // Reading a disk file: the room DOS holds right after the block for the bytes that follow it
    // (DosReadView::ahead), where a line that runs on into the next block can be left in place.
    std::size_t ahead = 0;
    std::uint16_t fill = 0;      // reading: bytes the last DOS read placed in the buffer
    std::uint16_t position = 0;  // reading: next byte to hand out; writing: bytes waiting
    // Writing: the bytes that wait in the buffer before it is written out, a whole buffer for a
    // disk file; none for a device, which is sent each byte at once.
    std::uint16_t capacity = file_buffer_bytes;
    bool more_data = true;          // reading: cleared for good at the end or at a 1Ah
    bool truncate_pending = false;  // writing to a disk file: old contents still to be cut
    std::string full_path;
    // Reading a disk file: one bit for each byte of the buffer at or below 1Ah (where CR, LF, NUL
    // and 1Ah lie), set when a block arrives, so that finding a line's end does not scan its
    // bytes again; and one bit more at the fill, where every search stops (at 0 before the first
    // block).
    std::array<std::uint64_t, file_buffer_bytes / 64 + 1> low_byte_bits{1};
    // Reading: the line just read, when it does not lie in the buffer in one piece (it runs over
    // a block boundary or holds a NUL).
    std::string line_store;
};

}  // namespace splitter
