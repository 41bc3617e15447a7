// The answers that DOS services give: error codes, extended errors and critical errors.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// A DOS file handle. Handles 0, 1 and 2 are standard input, output and error from the start.
using Handle = std::uint16_t;

constexpr Handle standard_input = 0;
constexpr Handle standard_output = 1;
constexpr Handle standard_error = 2;

// Error codes that DOS returns with the carry flag set.
namespace dos_error {
constexpr std::uint16_t invalid_function = 1;
constexpr std::uint16_t file_not_found = 2;
constexpr std::uint16_t path_not_found = 3;
constexpr std::uint16_t too_many_open_files = 4;
constexpr std::uint16_t access_denied = 5;
constexpr std::uint16_t invalid_handle = 6;
constexpr std::uint16_t invalid_drive = 15;
// The call met a critical error and the program's handler answered "fail" (DOS 3.1 and later).
constexpr std::uint16_t fail_on_critical_error = 83;
}  // namespace dos_error

// Extended error codes (function 59h) that the programs look at.
namespace extended_error {
constexpr std::uint16_t sharing_violation = 0x20;
constexpr std::uint16_t lock_violation = 0x21;
constexpr std::uint16_t sharing_buffer_overflow = 0x24;
constexpr std::uint16_t cannot_make_directory_entry = 0x52;
// Not one of DOS's own codes: the machine refused to open a file for writing because the program
// has that file open already under another name (a link, or a drive that lies inside another).
constexpr std::uint16_t open_in_this_program = 0x100;
}  // namespace extended_error

// Critical-error codes that a driver reports (the low byte of DI in the critical-error interrupt).
namespace critical_code {
constexpr std::uint8_t write_protected = 0;
constexpr std::uint8_t unknown_unit = 1;
constexpr std::uint8_t not_ready = 2;
constexpr std::uint8_t unknown_command = 3;
constexpr std::uint8_t crc_error = 4;
constexpr std::uint8_t seek_error = 6;
constexpr std::uint8_t unknown_media = 7;
constexpr std::uint8_t sector_not_found = 8;
constexpr std::uint8_t out_of_paper = 9;
constexpr std::uint8_t write_fault = 10;
constexpr std::uint8_t read_fault = 11;
constexpr std::uint8_t general_failure = 12;
}  // namespace critical_code

// What the critical-error interrupt was told while a DOS call ran.
struct CriticalError {
    std::uint8_t code = 0;
    bool character_device = false;  // the failing unit is a character device, not a disk
    bool sharing_or_lock = false;   // DOS names a sharing or lock violation as the cause
};

// The outcome of one DOS call. error 0 is success (carry clear). When the call met a critical
// error, error is 83 and critical says what the driver reported; this only happens while the
// program's own critical-error handler is installed, since otherwise DOS would ask the user.
struct [[nodiscard]] DosStatus {
    std::uint16_t error = 0;
    std::optional<CriticalError> critical;

    [[nodiscard]] bool ok() const { return error == 0 && !critical; }
};

// The DOS version, as function 30h reports it.
struct [[nodiscard]] DosVersion {
    std::uint8_t major = 3;
    std::uint8_t minor = 30;
};

// The extended error information of function 59h, describing the last failed call.
struct [[nodiscard]] ExtendedError {
    std::uint16_t code = 0;
    std::uint8_t error_class = 0;
    std::uint8_t action = 0;
    std::uint8_t locus = 0;
};

// Function 30h.
DosVersion dos_version();

// Function 59h. Only meaningful on DOS 3.0 and later.
ExtendedError dos_extended_error();

// Installs the program's critical-error handler for the whole run: from now on a critical error
// fails the DOS call that met it (error 83 and the details in DosStatus::critical) instead of
// showing DOS's own "Abort, Retry, Ignore" prompt.
void install_critical_error_handler();

// Puts back DOS's own critical-error handling.
void remove_critical_error_handler();

}  // namespace platform
