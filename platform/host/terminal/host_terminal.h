// The host's terminal session: the one terminal that the screen and the keyboard share, its modes,
// and bringing it up to date with the video memory. Only platform/host uses it.
#pragma once

#include <cstdint>
#include <string_view>

#include "terminal/host_terminal_renderer.h"
#include "terminal/host_terminal_session.h"

namespace platform::host {

// The terminal's descriptor, opened on first use: standard output when it is a terminal, else the
// terminal that standard input is (controlling or not) opened for reading and writing, else
// /dev/tty, else -1 (no terminal: the screen is one nobody sees).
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

// False, once, after one line on standard error that says why, when standard input is a terminal
// that the host can neither draw on nor set raw, and no other terminal is there: its keys would
// wait for a line that never comes, so the keyboard takes the input as ended instead.
bool keys_reachable();

// Switches the terminal's mouse reporting off, once, where its terminfo entry knows a mouse, so
// that a terminal left in a mouse mode by an earlier program stops sending reports for clicks; it
// stays off at the end. The keyboard calls it as it takes the terminal's keys.
void switch_mouse_reports_off();

// Whether the session is open now: a screen or the keyboard took the terminal over, and the end
// has not put it back yet.
bool terminal_session_open();

// Gives the session the screen's part (ScreenPart): the video services, as a screen takes the
// terminal over.
void set_screen_part(ScreenPart part);

// The end of the session: the last picture, then the colours reset, the cursor shown in its
// usual form where the display's cursor stands, and the modes found at start. The host machine
// runs it when it is destroyed; later calls do nothing.
void close_terminal();

// The most rows and columns the host's text screen takes of a terminal: the PC's screen keeps both
// in a byte. A larger terminal counts as this size, and whatever lies beyond stays blank, so that
// neither the screen's memory nor one picture grows with what a terminal claims (65535 x 65535).
constexpr int largest_screen_side = 255;

// For the video services (host_video.cpp) and their renderer: the terminal's size in cells, at
// most largest_screen_side each way (0 by 0 without a terminal); whether it was resized since the last call; sending bytes to it; and
// what its terminfo entry offers, or nothing when the screen cannot be drawn there (no terminal,
// or no entry with cursor addressing).
TerminalSize terminal_size();
bool take_resize_notice();
void send_to_terminal(std::string_view bytes);
const TerminalCapabilities* terminal_capabilities();

}  // namespace platform::host
