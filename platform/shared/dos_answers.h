// DOS's answers that do not depend on where the files are kept, shared by both machines so that
// they agree: what function 59h reports about a failure, and which entries an open refuses.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/files.h"

namespace platform {

// DOS reports the cause of a critical error as extended error 13h plus the driver's code.
constexpr std::uint16_t critical_extended_error_base = 0x13;

// What function 59h reports after a call failed with this status: the code, with the class,
// the suggested action and the locus DOS gives it.
ExtendedError extended_error_for(const DosStatus& status);

// What function 59h reports after a plain refusal whose cause is this extended code (the DOS
// error itself, or a finer cause such as a sharing violation).
ExtendedError extended_error_for(std::uint16_t code);

// The device information word (function 44h, subfunction 00h) that DOS starts one of its
// character devices with, raw-mode bit clear.
std::uint16_t device_information(DosDevice device);

// The device information word of a disk file on this drive (0 = A): the drive number in the low
// six bits, and bit 6 until the file is written.
std::uint16_t disk_file_information(std::uint8_t drive, bool written);

// The error DOS answers a change of a handle's device information with (function 44h, subfunction
// 01h), from the word the handle has now: only a character device takes one. 0 when it goes
// through; of the new word only the raw-mode bit counts then.
std::uint16_t refusal_of_device_info_change(std::uint16_t current_info);

// The most bytes one read or write moves: DOS's count has 16 bits. A longer request moves this
// many.
constexpr std::size_t largest_transfer = 0xFFFF;

// The part of a read's buffer or a write's bytes that one DOS call moves.
template <typename Byte>
std::span<Byte> transfer_part(std::span<Byte> bytes) {
    return bytes.first(std::min(bytes.size(), largest_transfer));
}

// A read takes bytes from a handle, a write gives it bytes.
enum class Transfer : std::uint8_t { read, write };

// The error DOS answers a read or a write with before it moves anything: a handle that is not
// open (nothing: no access), then a handle opened only for the other direction. 0 when the
// transfer goes on.
std::uint16_t refusal_of_transfer(std::optional<OpenAccess> handle_access, Transfer transfer);

// The kind of entry that a path names.
enum class EntryKind : std::uint8_t {
    file,
    directory,
    other,  // an entry that DOS has no kind for (the host's FIFOs, sockets, device nodes, links)
};

// Whether DOS lets a file be written.
enum class Writable : std::uint8_t { yes, read_only };

// Who else holds a file that is being opened.
enum class Holder : std::uint8_t {
    nobody,
    this_program,  // the program has it open under another name (a link, an aliased drive)
    sharing,       // another process has it open in a sharing mode that denies this open
    lock,          // another process has locked a region of it
    share_full,    // DOS has no room left to record one more sharing lock
};

// What DOS knows of an existing entry when a program opens it.
struct EntryFacts {
    EntryKind kind = EntryKind::file;
    Writable writable = Writable::yes;
    Holder holder = Holder::nobody;
};

// A refusal: the DOS error code and the extended code that function 59h names as its cause.
struct DosRefusal {
    std::uint16_t error = 0;
    std::uint16_t extended = 0;
};

// Whether DOS refuses to open an existing entry for this access, and with what: anything but a
// file is refused, then (only for writing) a file open here under another name and a read-only
// file, then a file that another process holds. Nothing when the open goes on.
std::optional<DosRefusal> refusal_of_open(const EntryFacts& entry, OpenAccess access);

}  // namespace platform
