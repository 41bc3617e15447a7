/*
 * Edits text pages stored row after row as pairs of bytes, the character first and its attribute
 * second. TextCells is passed by value, but its span refers to the caller's memory, so changes
 * land there. teletype_cells writes one byte and moves the cursor, and scrolls through
 * scroll_cells_up when a line feed leaves the last row. Rows and columns count from 0, except in
 * teletype_column, which counts from 1.
 */
#include "text_cells.h"

#include <algorithm>
#include <cstddef>

namespace platform {

std::vector<std::uint8_t> blank_cells(int columns, int rows) {
    std::vector<std::uint8_t> memory(static_cast<std::size_t>(columns) * rows * 2);
    for (std::size_t offset = 0; offset < memory.size(); offset += 2) {
        memory[offset] = ' ';
        memory[offset + 1] = 0x07;
    }
    return memory;
}

namespace {

std::size_t offset_of(const TextCells& cells, int row, int column) {
    return 2 * (static_cast<std::size_t>(row) * cells.columns + column);
}

void teletype_line_feed(TextCells cells, CursorPlace& cursor) {
    if (cursor.row + 1 < cells.rows) {
        ++cursor.row;
        return;
    }
    // The new row takes the attribute of the cell under the cursor, as the BIOS does.
    std::uint8_t attribute = cells.memory[offset_of(cells, cursor.row, cursor.column) + 1];
    scroll_cells_up(cells, 0, 0, cells.rows - 1, cells.columns - 1, 1, attribute);
    cursor.row = cells.rows - 1;
}

}  // namespace

void scroll_cells_up(TextCells cells, int top, int left, int bottom, int right, int lines,
                     std::uint8_t attribute) {
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, cells.rows - 1);
    right = std::min(right, cells.columns - 1);
    if (top > bottom || left > right) {
        return;
    }
    int height = bottom - top + 1;
    // Zero, a negative count or more lines than the window holds blanks the whole window, because
    // no row then has a source inside it.
    if (lines <= 0 || lines > height) {
        lines = height;
    }
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            std::size_t target = offset_of(cells, row, column);
            if (row + lines <= bottom) {
                std::size_t source = offset_of(cells, row + lines, column);
                cells.memory[target] = cells.memory[source];
                cells.memory[target + 1] = cells.memory[source + 1];
            } else {
                cells.memory[target] = ' ';
                cells.memory[target + 1] = attribute;
            }
        }
    }
}

void fill_cells(TextCells cells, CursorPlace from, std::uint8_t character, std::uint8_t attribute, int count) {
    if (from.row < 0 || from.row >= cells.rows || from.column < 0 || from.column >= cells.columns) {
        return;
    }
    std::size_t offset = offset_of(cells, from.row, from.column);
    // Cells lie end to end, so a run wraps by itself: four copies from column 78 of 80 fill 78 and
    // 79, then 0 and 1 of the next row.
    for (int index = 0; index < count && offset + 1 < cells.memory.size(); ++index) {
        cells.memory[offset] = character;
        cells.memory[offset + 1] = attribute;
        offset += 2;
    }
}

bool teletype_cells(TextCells cells, CursorPlace& cursor, std::uint8_t byte) {
    // A cursor that a program left outside the page writes from the page's edge.
    cursor.row = std::clamp(cursor.row, 0, cells.rows - 1);
    cursor.column = std::clamp(cursor.column, 0, cells.columns - 1);
    switch (byte) {
        case 7:
            return true;
        case 8:
            cursor.column = std::max(cursor.column - 1, 0);
            return false;
        case 10:
            teletype_line_feed(cells, cursor);
            return false;
        case 13:
            cursor.column = 0;
            return false;
        default:
            break;
    }
    cells.memory[offset_of(cells, cursor.row, cursor.column)] = byte;
    if (++cursor.column >= cells.columns) {
        // Resetting the column first means that a scroll takes its attribute from the first cell
        // of the last row, not from the cell just written.
        cursor.column = 0;
        teletype_line_feed(cells, cursor);
    }
    return false;
}

int teletype_column(int column, int width, std::uint8_t byte) {
    switch (byte) {
        case 7:
        case 10:
            return column;
        case 8:
            // Backspace stops at column 1 and does not return to the line above.
            return std::max(column - 1, 1);
        case 13:
            return 1;
        default:
            break;
    }
    return column >= width ? 1 : column + 1;
}

}  // namespace platform
