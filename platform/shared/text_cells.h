// The BIOS's own work on text-mode cells, shared by both machines so that their displays agree:
// scrolling a window, writing runs of a character, and the teletype service.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/video.h"

namespace platform {

// A page of text memory: columns x rows cells of character and attribute.
struct TextCells {
    std::span<std::uint8_t> memory;
    int columns = 80;
    int rows = 25;
};

// The memory of a page whose every cell is blank: a space in light grey on black, as a mode
// change leaves it.
std::vector<std::uint8_t> blank_cells(int columns, int rows);

// Function 06h on the cells (see scroll_window_up); a window outside the page is cut to it.
void scroll_cells_up(TextCells cells, int top, int left, int bottom, int right, int lines, std::uint8_t attribute);

// Function 09h on the cells: count copies from the place on, row after row, up to the page's end.
void fill_cells(TextCells cells, CursorPlace from, std::uint8_t character, std::uint8_t attribute, int count);

// Function 0Eh on the cells: writes the byte at the cursor in the cell's attribute and moves the
// cursor, wrapping at the last column and scrolling the whole page below the last row; CR, LF and
// BS only move the cursor. Returns true for BEL, which the machine sounds.
bool teletype_cells(TextCells cells, CursorPlace& cursor, std::uint8_t byte);

// The column (1 = first) at which function 0Eh leaves the cursor after writing the byte at this
// column of a line of width columns: CR goes to the first column, LF and BEL keep it, BS goes
// back one; every other byte is shown (the tab too, as its glyph) and moves one on, from the last
// column to the start of the next line. DOS's direct console output writes through this service,
// so a tab counts as one column.
int teletype_column(int column, int width, std::uint8_t byte);

}  // namespace platform
