// DOS file services: open, create, read, write, seek, close and device information of handles.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace platform {

// The access asked of function 3Dh; sharing is always compatibility mode.
enum class OpenAccess : std::uint8_t { read = 0, write = 1, read_write = 2 };

// Bits of the device information word of function 44h, subfunction 00h.
namespace device_bit {
constexpr std::uint16_t console_input = 0x0001;  // for a character device
constexpr std::uint16_t console_output = 0x0002;
constexpr std::uint16_t null_device = 0x0004;
constexpr std::uint16_t clock_device = 0x0008;
constexpr std::uint16_t raw_mode = 0x0020;
constexpr std::uint16_t end_of_file = 0x0040;  // for a character device: input at its end
constexpr std::uint16_t character_device = 0x0080;
constexpr std::uint16_t not_written = 0x0040;  // for a disk file: nothing written yet
}  // namespace device_bit

struct [[nodiscard]] DosOpenAnswer {
    DosStatus status;
    Handle handle = 0;
};

struct [[nodiscard]] DosCountAnswer {
    DosStatus status;
    std::uint16_t count = 0;  // bytes read or written
};

// The answer of a read in place: the bytes read, where the program may look at them.
struct [[nodiscard]] DosReadView {
    DosStatus status;
    std::span<const std::uint8_t> bytes;  // as many as were read
    // How far the machine holds room right after these bytes for the ones that follow them: a
    // next read in place of at most this many bytes, with no other call on the handle before it,
    // hands its bytes out right after these, and these stay valid as long as those.
    std::size_t ahead = 0;
};

struct [[nodiscard]] DosSeekAnswer {
    DosStatus status;
    std::uint32_t position = 0;
};

struct [[nodiscard]] DosDeviceInfoAnswer {
    DosStatus status;
    std::uint16_t info = 0;
};

struct [[nodiscard]] DosDirectoryAnswer {
    DosStatus status;
    std::string directory;  // without drive and without leading backslash; empty for the root
};

// Function 3Dh: opens an existing file (or device) by its DOS path.
DosOpenAnswer dos_open(std::string_view path, OpenAccess access);

// Function 3Ch: creates a file with normal attributes (or cuts an existing one to 0 bytes)
// and opens it for reading and writing.
DosOpenAnswer dos_create(std::string_view path);

// Function 3Eh.
DosStatus dos_close(Handle handle);

// Function 3Fh: reads up to buffer.size() bytes (at most 65535); count 0 means end of file.
DosCountAnswer dos_read(Handle handle, std::span<std::uint8_t> buffer);

// Function 3Fh as dos_read, for a program that only looks at the bytes it reads: the same call
// with the same answer, but the bytes may be handed out where the machine already holds them (a
// disk file's block read ahead) rather than copied into the buffer, whose contents are then
// undefined. The bytes stay valid until the next call on this handle.
DosReadView dos_read_in_place(Handle handle, std::span<std::uint8_t> buffer);

// Function 40h: writes the bytes (at most 65535). A write of 0 bytes cuts a disk file off at the
// current position. A count below bytes.size() means the disk is full.
DosCountAnswer dos_write(Handle handle, std::span<const std::uint8_t> bytes);

// Where the bytes of a coming write of at most size bytes on the handle may be put, so that
// dos_write of them from there takes them without a copy (a disk file's block of gathered
// writes); empty where the machine has no such place, and the program writes from its own
// buffer. The place may hold room for more than size bytes: writes one after the other, each from
// where the last one's bytes ended, take theirs without a copy as long as they lie within it. Not
// a DOS call: it changes nothing, and the place stays valid until a call on this handle other
// than such a write.
std::span<std::uint8_t> dos_write_place(Handle handle, std::size_t size);

// Function 42h, method 2, offset 0: moves the position to the end of the file.
DosSeekAnswer dos_seek_to_end(Handle handle);

// Function 44h, subfunction 00h.
DosDeviceInfoAnswer dos_get_device_info(Handle handle);

// Function 44h, subfunction 01h: sets the low byte of a character device's information
// (the raw-mode bit is the one the programs change).
DosStatus dos_set_device_info(Handle handle, std::uint16_t info);

// Function 19h: the current drive, 0 for A, 1 for B, 2 for C and so on.
std::uint8_t dos_current_drive();

// Function 47h: the current directory of a drive (1 for A, 2 for B ...; 0 for the current drive).
// An unknown drive answers error 15.
DosDirectoryAnswer dos_current_directory(std::uint8_t drive);

}  // namespace platform
