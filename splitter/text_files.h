// The splitter's sequential text files: files opened under a file number and read or written a
// whole line at a time through 512-byte buffers over the DOS file functions.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "splitter/open_file.h"

namespace splitter {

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
