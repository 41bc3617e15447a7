// The host's terminal session: the one terminal that the screen and the keyboard share, its modes,
// and bringing it up to date with the video memory. Only platform/host uses it.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::host {

// The terminal's descriptor, opened on first use: standard output when it is a terminal, else
// /dev/tty opened for reading and writing, else -1 (no terminal: the screen is one nobody sees).
// Keys are read from standard input when it is a terminal; this descriptor is the one whose
// modes set_input_mode changes and whose output the screen owns.
int terminal_fd();

// Whether standard output is the terminal (so console output belongs on the screen).
bool terminal_is_standard_output();

// The terminal's line discipline: as found at start, or raw for reading keys one at a time (no
// line input, no echo, no signals from Ctrl+C, Ctrl+Z or Ctrl+\, no XON/XOFF, CR not turned
// into LF; a read returns as soon as one byte is there). The modes found at start are put back
// at the end on every way out. Does nothing without a terminal. The screen switches to raw as it
// takes the terminal over and leaves it so, since echoed keys would overwrite what it drew.
enum class InputMode : std::uint8_t { as_found, raw };
void set_input_mode(InputMode mode);

// The end of the session: the last picture, then the colours reset, the cursor shown in its
// usual form where the display's cursor stands, and the modes found at start. Runs at process
// exit on its own; later calls do nothing.
void close_terminal();

// For the video services (host_video.cpp) and their renderer: the terminal's size in cells (0 by
// 0 without a terminal); whether it was resized since the last call; sending bytes to it; and
// what its terminfo entry offers, or nothing when the screen cannot be drawn there (no terminal,
// or no entry with cursor addressing).
struct TerminalSize {
    int columns = 0;
    int rows = 0;
};
struct TerminalCapabilities;
TerminalSize terminal_size();
bool take_resize_notice();
void send_to_terminal(std::string_view bytes);
const TerminalCapabilities* terminal_capabilities();

}  // namespace platform::host
