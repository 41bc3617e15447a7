// The failure numbers of the programs, their message texts, and the way an operation ends the
// whole program from any depth.
#pragma once

#include <string_view>

namespace common {

// Failure numbers. They only select a message text and are never printed.
namespace failure {
constexpr int illegal_function_call = 5;
constexpr int out_of_string_space = 14;
constexpr int device_timeout = 24;
constexpr int device_fault = 25;
constexpr int out_of_paper = 27;
constexpr int bad_file_name_or_number = 52;
constexpr int file_not_found = 53;
constexpr int bad_file_mode = 54;
constexpr int file_already_open = 55;
constexpr int device_io_error = 57;
constexpr int disk_full = 61;
constexpr int input_past_end = 62;
constexpr int bad_file_name = 64;
constexpr int too_many_files = 67;
constexpr int device_unavailable = 68;
constexpr int permission_denied = 70;
constexpr int disk_not_ready = 71;
constexpr int disk_media_error = 72;
constexpr int path_file_access_error = 75;
constexpr int path_not_found = 76;
}  // namespace failure

// What travels from a failing operation to the program's top level. It deliberately derives from
// nothing, so that no generic handler on the way can swallow it.
struct Failure {
    int number = 0;
};

// What travels from the message entry to the top level when Ctrl+C or Ctrl+Break is pressed.
struct BreakRequest {};

// What travels to the top level when the program must end as at its normal end, with no message
// (the blanker's redirected input used up during a key poll).
struct QuietEnd {};

// Ends the program with the failure report for this failure number.
[[noreturn]] void fail(int failure_number);

// Ends the program with the break report.
[[noreturn]] void raise_break();

// Ends the program as at its normal end, with no message.
[[noreturn]] void end_quietly();

// The message text of a failure number; "Unprintable error" for a number without one.
std::string_view message_text(int failure_number);

}  // namespace common
