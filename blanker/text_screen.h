// The blanker's text screen: a grid of character cells with colours and a cursor, drawn straight
// into the display's text memory.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/video.h"

namespace blanker {

// The screen state. Rows and columns count from 1; column width + 1 is the deferred-wrap state.
struct TextScreen {
    int width = 80;
    int height = 25;
    int row = 1;
    int column = 1;
    int foreground = 7;
    int background = 0;
    int border = 0;
    std::uint8_t attribute = 7;
    bool label_line = false;        // the function-key label line shows on the bottom line
    bool output_is_console = true;  // printed text goes to the screen, not to standard output
    bool set_up = false;            // the first screen operation has finished the set-up
    platform::VideoState display;   // the display as found at start (the text mode once set)
    platform::CursorShape start_shape;
    // Where this screen last put the display's cursor (BIOS place, from 0). When the display's
    // cursor stands elsewhere at the end, output through DOS (a failure report) moved it.
    platform::CursorPlace display_cursor;
    // Redirected standard output: the column of its next byte, 1 after a line end.
    int output_column = 1;
};

// The display cursor's two visible forms: overtype and insert mode of the message entry.
enum class CursorStyle : std::uint8_t { underline, block };

// Reads the display as found: size, mode, cursor place and shape.
TextScreen open_text_screen(bool output_is_console);

// Fills every row with spaces in the current attribute (the label line on the bottom line while
// it is on) and puts the cursor at row 1, column 1.
void clear_screen(TextScreen& screen);

// Sets the colours for later output and clearing; ends with "Illegal function call" when a
// value is out of range.
void set_colours(TextScreen& screen, int foreground, int background);

// Moves the cursor; ends with "Illegal function call" when the place is out of range.
void place_cursor(TextScreen& screen, int row, int column);

// While standard output is not the console, print_line, put_char and line_end write to standard
// output through DOS (CR LF line ends) and end with "Disk full" or "Device I/O error" when DOS
// takes less or refuses; the other operations still act on the screen.

// Prints the text at the cursor (on a fresh row when it does not fit) and ends the line.
void print_line(TextScreen& screen, std::string_view text);

// Writes one character at the cursor, wrapping and scrolling the text window as needed.
void put_char(TextScreen& screen, std::uint8_t character);

// Moves the cursor to column 1 of the next row, scrolling the text window at its bottom row.
void line_end(TextScreen& screen);

// Shows the display's cursor at the cursor position (in the last column while the cursor waits
// to wrap): an underline on scan line 7, or a block on lines 4 to 7; lines 11 to 12 and 4 to 12 in
// the monochrome text mode. Only the message entry shows it, while it waits for a key.
void show_cursor(TextScreen& screen, CursorStyle style);

// Hides the display's cursor again.
void hide_cursor(TextScreen& screen);

// Switches the function-key label line on or off and draws or blanks the bottom line at once.
void set_label_line(TextScreen& screen, bool on);

// The end of the program: clears the label line flag and the bottom line, and shows the display's
// cursor again with its shape from the start at the cursor position.
void close_text_screen(TextScreen& screen);

}  // namespace blanker
