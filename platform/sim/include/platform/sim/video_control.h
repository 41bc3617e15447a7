// Control of the simulated display, for tests only: choose the display found at start, read the
// cells, and drive the BIOS teletype service. Rows and columns here are the BIOS's own, counted
// from 0, like those of platform/video.h: screen row 1 is row 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/video.h"

namespace platform::sim {

// Puts the display into a text mode of this size on this kind of adapter: blank cells in light
// grey on black, the cursor at the top left with the BIOS's start shape. The mode number follows
// from the kind and the width: 7 on a monochrome display, 1 for 40 columns, 3 otherwise.
void set_display(int columns, int rows, DisplayKind kind);

// Puts the display into a graphics mode, as another program might have left it. The columns are
// the ones the BIOS reports for that mode (40 for modes 4, 5, 0Dh and 13h, 80 for the others).
void set_graphics_mode(std::uint8_t mode);

// The characters of one row (all columns), or of count cells from a column on, as raw bytes.
std::string cell_text(int row);
std::string cell_text(int row, int column, int count);

std::uint8_t cell_character(int row, int column);
std::uint8_t cell_attribute(int row, int column);

// Every row, ends of rows trimmed of blanks, joined with line feeds: for readable failure output.
std::string screen_text();

// Writes the bytes into the cells from (row, column) on with one attribute, as another program
// might have left them on the screen. Moves no cursor.
void write_cells(int row, int column, std::string_view text, std::uint8_t attribute);

// BIOS function 0Eh: writes one byte at the BIOS cursor in the cell's present attribute and moves
// the cursor on; CR, LF, BS and BEL act, a line feed past the last row scrolls the whole screen
// up and the last column wraps. The simulated console sends standard output here when it is the
// console.
void teletype(std::uint8_t byte);

}  // namespace platform::sim
