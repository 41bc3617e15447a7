// The splitter's sequential text files: files opened under a file number and read or written a
// whole line at a time through 512-byte buffers over the DOS file functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <list>
#include <string_view>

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
    // write (a disk file's block of gathered writes), taken afresh after every write-out.
    std::uint8_t* out = nullptr;
    std::uint16_t fill = 0;         // reading: bytes the last DOS read placed in the buffer
    std::uint16_t position = 0;     // reading: next byte to hand out; writing: bytes waiting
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

// The open files, searched by file number. A record keeps its place while others come and go,
// so that a line handed out from one file stays valid while another file is opened or closed.
struct TextFiles {
    std::list<OpenFile> open;
    // The record of each open file number, so that the file of each line is found at once; and
    // the same for the numbers open for reading and for writing, so that a line's read or write
    // finds its file and its mode in one look. Set and cleared together, as files come and go.
    std::array<OpenFile*, 256> numbered{};
    std::array<OpenFile*, 256> numbered_for_reading{};
    std::array<OpenFile*, 256> numbered_for_writing{};
};

// Turns a name into a full path: drive, directory from the root, upper-case 8.3 components.
// Ends with "Bad file name" for a name DOS cannot take, "Device unavailable" for an unknown drive.
std::string make_full_path(std::string_view name);

// Opens an existing file for reading lines. Ends with "Bad file name or number", "File already
// open", "File not found", "Path not found", "Permission denied", "Path/File access error" or a
// critical error's message.
void open_for_reading(TextFiles& files, std::string_view name, int number);

// Opens a file for writing lines, creating it when missing; an existing file loses its old
// contents at the first write-out. Ends as open_for_reading does, or with "Too many files".
void open_for_writing(TextFiles& files, std::string_view name, int number);

// The same for a name whose full path the caller has made already (make_full_path), so that it
// is not made twice.
void open_full_path_for_writing(TextFiles& files, std::string full_path, int number);

// Reads the next line, without its CR or CR LF. The text stays valid until the next operation on
// the same file number. Ends with "Input past end of file" when nothing is left, "Out of string
// space" for a line longer than a text can hold.
std::string_view read_file_line(TextFiles& files, int number);

// True when nothing but the end of the data, or a byte 1Ah, follows. Ends with "Bad file name or
// number" or "Bad file mode".
bool file_at_end(TextFiles& files, int number);

// Writes the text's bytes and CR LF. Ends with "Disk full" when the disk fills up, or with the
// message of the DOS failure.
void write_file_line(TextFiles& files, int number, std::string_view text);

// Writes out what waits, moves to the end and closes; a number that is not open is passed over.
void close_file(TextFiles& files, int number);

// Closes every open file, one after the other.
void close_all_files(TextFiles& files);

}  // namespace splitter
