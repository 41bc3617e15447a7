// The simulated machine's display: BIOS video services over text memory held in the machine.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/machine.h"
#include "platform/sim/video_control.h"
#include "platform/video.h"

#include "text_cells.h"

namespace platform::sim {

std::vector<std::uint8_t> blank_text_memory(int columns, int rows) { return blank_cells(columns, rows); }

namespace {

SimVideo& video() { return machine().video; }

// The text memory, sized to the display even when a test changed the size fields by hand.
std::vector<std::uint8_t>& memory() {
    // Test code can write the size fields directly, so the buffer is checked on each access. A
    // size mismatch replaces it with blank cells, and the former screen contents are lost.
    SimVideo& state = video();
    if (state.memory.size() != static_cast<std::size_t>(state.columns) * state.rows * 2) {
        state.memory = blank_text_memory(state.columns, state.rows);
    }
    return state.memory;
}

// A cell takes two bytes, the character first and its attribute after it, with rows stored one
// after another. On an 80-column display, row 1, column 2 lies at 2 * (80 + 2) = 164, and its
// attribute at 165.
std::size_t cell_offset(int row, int column) {
    return 2 * (static_cast<std::size_t>(row) * video().columns + column);
}

bool is_text_mode(std::uint8_t mode) { return mode <= 3 || mode == 7; }

// Names the 40-column modes, text and graphics alike; any other number, known or not, counts as 80
// columns.
int columns_of_mode(std::uint8_t mode) {
    switch (mode) {
        case 0:
        case 1:
        case 4:
        case 5:
        case 0x0D:
        case 0x13:
            return 40;
        default:
            return 80;
    }
}

CursorShape start_shape_of_mode(std::uint8_t mode) { return mode == 7 ? CursorShape{11, 12} : CursorShape{6, 7}; }

// Function 00h's work: the mode, the size it brings, blank cells and the cursor at the top left.
void enter_mode(std::uint8_t mode) {
    // The cursor shape is left alone here: set_video_mode sets it afterwards, while
    // set_graphics_mode keeps the earlier one. The display kind does not change either.
    SimVideo& state = video();
    state.mode = mode;
    state.text_mode = is_text_mode(mode);
    state.columns = columns_of_mode(mode);
    state.rows = 25;
    state.memory = blank_text_memory(state.columns, state.rows);
    state.cursor = {};
}

void log_video(std::string entry) { video().log.push_back(std::move(entry)); }

TextCells cells() {
    SimVideo& state = video();
    return TextCells{memory(), state.columns, state.rows};
}

}  // namespace

void set_display(int columns, int rows, DisplayKind kind) {
    SimVideo& state = video();
    state.kind = kind;
    // A monochrome display gets mode 7 whatever its width. Otherwise 40 columns give mode 1 and
    // any other width mode 3, so an 80 by 50 display also reports mode 3.
    state.mode = kind == DisplayKind::monochrome ? 7 : (columns == 40 ? 1 : 3);
    state.text_mode = true;
    state.columns = columns;
    state.rows = rows;
    state.memory = blank_text_memory(columns, rows);
    state.cursor = {};
    state.shape = start_shape_of_mode(state.mode);
}

void set_graphics_mode(std::uint8_t mode) { enter_mode(mode); }

std::string cell_text(int row) { return cell_text(row, 0, video().columns); }

// Reads count cells in memory order, so a run past the right edge goes on in the next row. From
// column 78 of 80, four cells are 78 and 79 and then 0 and 1 of the row below. Past the end of
// memory, at() throws std::out_of_range.
std::string cell_text(int row, int column, int count) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text.push_back(static_cast<char>(cell_character(row, column + index)));
    }
    return text;
}

std::uint8_t cell_character(int row, int column) { return memory().at(cell_offset(row, column)); }

std::uint8_t cell_attribute(int row, int column) { return memory().at(cell_offset(row, column) + 1); }

std::string screen_text() {
    std::string text;
    for (int row = 0; row < video().rows; ++row) {
        std::string line = cell_text(row);
        // For a line of spaces alone the search returns npos, and adding 1 wraps to 0, so the
        // whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        // Line breaks stand between rows, not after the last, so 25 rows give 24 breaks even when
        // the lower rows are blank.
        if (row > 0) {
            text += '\n';
        }
        text += line;
    }
    return text;
}

// Neither moves the cursor nor adds to the log, so a test can prepare a screen without affecting
// what it later checks. Text longer than the row runs on into the next one.
void write_cells(int row, int column, std::string_view text, std::uint8_t attribute) {
    std::size_t offset = cell_offset(row, column);
    for (char character : text) {
        memory().at(offset) = static_cast<std::uint8_t>(character);
        memory().at(offset + 1) = attribute;
        offset += 2;
    }
}

void teletype(std::uint8_t byte) {
    // A true result counts as one bell, which tests can read from the counter.
    if (teletype_cells(cells(), video().cursor, byte)) {
        ++video().bells;
    }
}

}  // namespace platform::sim

namespace platform {

using sim::machine;

VideoState video_state() {
    const sim::SimVideo& state = machine().video;
    return VideoState{state.mode, state.text_mode, state.columns, state.rows, 0, state.kind};
}

void set_video_mode(std::uint8_t mode) {
    sim::SimVideo& state = machine().video;
    // Mode, cursor place, cursor shape and border changes are logged in call order; scrolling and
    // character writes are not, and show only in the cells.
    sim::log_video("mode " + std::to_string(mode));
    sim::enter_mode(mode);
    state.shape = sim::start_shape_of_mode(mode);
}

CursorPlace get_cursor_place() { return machine().video.cursor; }

void set_cursor_place(CursorPlace place) {
    sim::log_video("place " + std::to_string(place.row) + " " + std::to_string(place.column));
    // The place is stored as given, without a check against the display's size.
    machine().video.cursor = place;
}

CursorShape get_cursor_shape() { return machine().video.shape; }

void set_cursor_shape(CursorShape shape) {
    sim::log_video("shape " + std::to_string(shape.start) + " " + std::to_string(shape.end));
    machine().video.shape = shape;
}

void scroll_window_up(int top, int left, int bottom, int right, int lines, std::uint8_t attribute) {
    scroll_cells_up(sim::cells(), top, left, bottom, right, lines, attribute);
}

void write_char_and_attribute(std::uint8_t character, std::uint8_t attribute, int count) {
    fill_cells(sim::cells(), machine().video.cursor, character, attribute, count);
}

void set_border_colour(std::uint8_t colour) {
    sim::log_video("border " + std::to_string(colour));
    machine().video.border = colour;
}

// The span points into the machine's own buffer, so writes through it change the screen at once. A
// mode or size change replaces that buffer's contents and may move it, so callers should fetch the
// span again afterwards.
std::span<std::uint8_t> text_memory() { return sim::memory(); }

// The status port cycles: horizontal retrace on every second read, vertical retrace once in 32
// reads, so that a program waiting for either always sees it soon.
std::uint8_t read_cga_status() {
    // Counted before use, so the first read is number 1 and returns 0x01, the second 0x00.
    std::size_t reads = ++machine().video.status_reads;
    std::uint8_t status = (reads % 2 == 1) ? 0x01 : 0x00;
    // Read 32 is even and would give 0x00; here it gets bits 0 and 3 together, 0x09. Read 33 is
    // back to 0x01.
    if (reads % 32 == 0) {
        status |= 0x09;
    }
    return status;
}

}  // namespace platform
