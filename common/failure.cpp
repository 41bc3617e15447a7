/*
 * Ends a program early by throwing, and turns failure numbers into report texts. Each throw
 * unwinds the stack, so destructors between the failing operation and the handler in run_program
 * run before any report is printed. A Failure carries just its number; report_at looks up the text
 * afterwards.
 */
#include "common/failure.h"

#include <array>
#include <utility>

namespace common {

namespace {

struct MessageEntry {
    int number;
    std::string_view text;
};

// The array size is deduced, so a new failure number needs an entry here but no count.
constexpr std::array messages{
    MessageEntry{failure::illegal_function_call, "Illegal function call"},
    MessageEntry{failure::out_of_string_space, "Out of string space"},
    MessageEntry{failure::device_timeout, "Device timeout"},
    MessageEntry{failure::device_fault, "Device fault"},
    MessageEntry{failure::out_of_paper, "Out of paper"},
    MessageEntry{failure::bad_file_name_or_number, "Bad file name or number"},
    MessageEntry{failure::file_not_found, "File not found"},
    MessageEntry{failure::bad_file_mode, "Bad file mode"},
    MessageEntry{failure::file_already_open, "File already open"},
    MessageEntry{failure::device_io_error, "Device I/O error"},
    MessageEntry{failure::disk_full, "Disk full"},
    MessageEntry{failure::input_past_end, "Input past end of file"},
    MessageEntry{failure::bad_file_name, "Bad file name"},
    MessageEntry{failure::too_many_files, "Too many files"},
    MessageEntry{failure::device_unavailable, "Device unavailable"},
    MessageEntry{failure::permission_denied, "Permission denied"},
    MessageEntry{failure::disk_not_ready, "Disk not ready"},
    MessageEntry{failure::disk_media_error, "Disk-media error"},
    MessageEntry{failure::path_file_access_error, "Path/File access error"},
    MessageEntry{failure::path_not_found, "Path not found"},
};

}  // namespace

void fail(int failure_number) { throw Failure{failure_number}; }

// Closing work must not raise this or QuietEnd, since take_end_step catches neither.
void raise_break() { throw BreakRequest{}; }

void end_quietly() { throw QuietEnd{}; }

// The view points at a string literal, so it stays valid for the whole run. For example, 61 gives
// "Disk full", while 60 matches no entry and reaches the last return.
std::string_view message_text(int failure_number) {
    for (const auto& entry : messages) {
        if (entry.number == failure_number) {
            return entry.text;
        }
    }
    return "Unprintable error";
}

}  // namespace common
