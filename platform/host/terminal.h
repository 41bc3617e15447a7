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

// Sends the terminal what changed on the screen since the last time: the cells, the cursor, a
// bell. It runs before every wait of the host (a key wait, a read of standard input, the paced
// start-up pause, the return prompt), when a key poll finds nothing, after a resize, a stop or a
// continue, and at the end; nothing else draws. Does nothing while the video services are unused
// or there is no terminal.
void present();

// The end of the session: the last picture, then the colours reset, the cursor shown in its
// usual form where the display's cursor stands, and the modes found at start. Runs at process
// exit on its own; later calls do nothing.
void close_terminal();

// For the video services (video.cpp) and their renderer: the terminal's size in cells (0 by 0
// without a terminal); whether it was resized since the last call; sending bytes to it; what its
// terminfo entry offers, or nothing when the screen cannot be drawn there (no terminal, or no
// entry with cursor addressing); and the screen's own last picture, which close_terminal draws.
struct TerminalSize {
    int columns = 0;
    int rows = 0;
};
struct TerminalCapabilities;
TerminalSize terminal_size();
bool take_resize_notice();
void send_to_terminal(std::string_view bytes);
const TerminalCapabilities* terminal_capabilities();
void end_screen();

// For the terminal's stop and continue (video.cpp): suspend_screen draws the last picture and
// hands the terminal back as the end does; forget_shown_picture makes the next update repaint the
// whole terminal; screen_repaint_pending tells whether a resize still asks for repaints soon.
void suspend_screen();
void forget_shown_picture();
bool screen_repaint_pending();

}  // namespace platform::host
