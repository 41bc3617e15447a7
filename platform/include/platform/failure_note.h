// What a program tells the machine beside a failure report, or about an input it could not use,
// so that the machine can add a note of its own about where the trouble lies: on the host a line
// or two on standard error at the end of the run, after the terminal is put back; the simulated
// machine keeps them for the tests. The report and everything else the program prints stay as
// they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// What a failure concerns, which tells the machine what it can add to the program's words.
enum class FailureSubject : std::uint8_t {
    none,             // a rule of the program's own: its words say everything
    file,             // the file or folder of the DOS path: where it lies and the host's error
    standard_input,   // redirected standard input
    standard_output,  // redirected standard output: the host's error
    screen,           // the screen: the size of the terminal it is shown on
};

// The program's words about a failure.
struct FailureWords {
    FailureSubject subject = FailureSubject::none;
    std::string doing;     // what the program was doing: "opening member"
    std::string dos_path;  // the DOS path it concerns ("D:\BATCH\A.BAT"), or empty
    std::string need;      // what the program needs that it did not find, or empty
};

// Tells the machine about the failure report being made, with its message text. Called before the
// report is printed, so that the machine still knows what its last call met.
void note_failure(std::string_view message, const FailureWords& words);

// Tells the machine that the failure report is out and the return prompt may follow, so that it
// can show its note now, where no screen of the program's owns the terminal.
void note_report_made();

// Tells the machine that an input held line feeds but no carriage return, which is what ends a
// line under DOS: the file of this DOS path, or redirected standard input when the path is empty.
void note_bare_line_feeds(std::string_view dos_path);

}  // namespace platform
