// DOS console and process services: direct console output, the keyboard type-ahead, giving up
// the time slice in a busy loop, Ctrl+C checking, the program's memory and where its code was
// loaded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Function 06h with a character below FFh: writes one byte to standard output. It follows a
// redirection of standard output and never checks for Ctrl+C. When standard output is the
// console, the byte goes to the screen at the display's cursor as the BIOS teletype service
// writes it (CR, LF, BS and BEL act; other bytes are shown and move the cursor on).
void dos_direct_output(std::uint8_t byte);

// Function 0Ch with AL = 0: discards the keys typed ahead.
void dos_discard_type_ahead();

// Function 0Ch with AL = 08h: discards the keys typed ahead, then waits for one key and reads it
// without echo. Returns its character code (0 for an extended key, whose scan code is then lost).
std::uint8_t dos_discard_and_read_key();

// Interrupt 2Fh, AX = 1680h: the program idles in a busy loop and gives up the rest of its time
// slice. Plain DOS has nothing else to run and returns at once; a host that shares the processor
// runs other work meanwhile and may pace the loop (the host machine makes a busy pause of the
// blanker's length last about two seconds on a terminal; see host_console.cpp).
void release_time_slice();

// Function 33h, AL = 00h and 01h: DOS's extended Ctrl+C checking.
bool dos_get_break_checking();
void dos_set_break_checking(bool on);

// Where the console's cursor stands for the printing rule: the column (1 = first) and the width of
// the console's lines. When standard output is not the console, the column counts the bytes
// written to it since its last line end, and the width is 80.
struct ConsolePlace {
    int column = 1;
    int width = 80;
};
ConsolePlace console_place();

// The paragraphs of memory DOS can give the program beyond its code (function 48h, BX = FFFFh).
std::size_t dos_free_memory_bytes();

// Whether the process could get room for its data and stack at the very first stage of start-up.
bool startup_room_available();

// Thrown by any service once the host has been asked to end the program (SIGTERM, SIGHUP,
// SIGQUIT): the program takes its end step, closing its files and putting the terminal back, and
// ends without a report. The simulated machine never throws it.
struct TerminationRequest {};

// The segment at which the program's code was loaded for this run.
std::uint16_t code_load_segment();

}  // namespace platform
