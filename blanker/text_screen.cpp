#include "blanker/text_screen.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>

#include "common/failure.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/files.h"

namespace blanker {

namespace {

// The width the printing rule gives redirected standard output, which has no screen width.
constexpr int redirected_line_width = 80;

constexpr std::uint8_t horizontal_retrace = 0x01;
constexpr std::uint8_t vertical_retrace = 0x08;

constexpr platform::CursorShape hidden_shape{platform::hidden_cursor_start, 0};

std::uint8_t attribute_of(int foreground, int background) {
    int blink = foreground >= 16 ? 0x80 : 0;
    return static_cast<std::uint8_t>(blink + (background % 8) * 16 + foreground % 16);
}

// The display's place for the cursor position; the deferred-wrap column shows in the last one.
platform::CursorPlace display_place_of(const TextScreen& screen) {
    return {screen.row - 1, std::min(screen.column, screen.width) - 1};
}

void move_display_cursor(TextScreen& screen) {
    screen.display_cursor = display_place_of(screen);
    platform::set_cursor_place(screen.display_cursor);
}

void write_standard_output(std::string_view bytes) {
    platform::DosCountAnswer answer =
        platform::dos_write(platform::standard_output,
                            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!answer.status.ok()) {
        common::fail(common::failure::device_io_error);
    }
    if (answer.count < bytes.size()) {
        common::fail(common::failure::disk_full);
    }
}

// Waits for the start of a horizontal retrace on a CGA; returns true when a vertical retrace
// was seen meanwhile, after which the whole display may be touched without snow.
bool wait_for_retrace() {
    std::uint8_t status = platform::read_cga_status();
    while ((status & horizontal_retrace) != 0 && (status & vertical_retrace) == 0) {
        status = platform::read_cga_status();
    }
    while ((status & (horizontal_retrace | vertical_retrace)) == 0) {
        status = platform::read_cga_status();
    }
    return (status & vertical_retrace) != 0;
}

// Stores the bytes with the current attribute into the cells from the cursor on, in the row.
void store_cells(const TextScreen& screen, std::string_view text) {
    std::span<std::uint8_t> memory = platform::text_memory();
    std::size_t offset = 2 * (static_cast<std::size_t>(screen.row - 1) * screen.width + (screen.column - 1));
    bool wait = screen.display.kind == platform::DisplayKind::cga;
    for (char character : text) {
        if (offset + 1 >= memory.size()) {
            return;
        }
        if (wait && wait_for_retrace()) {
            wait = false;
        }
        memory[offset] = static_cast<std::uint8_t>(character);
        memory[offset + 1] = screen.attribute;
        offset += 2;
    }
}

void scroll_text_window(const TextScreen& screen, int lines) {
    platform::scroll_window_up(0, 0, screen.height - 2, screen.width - 1, lines, screen.attribute);
}

void blank_bottom_line(TextScreen& screen) {
    screen.display_cursor = {screen.height - 1, 0};
    platform::set_cursor_place(screen.display_cursor);
    platform::write_char_and_attribute(' ', screen.attribute, screen.width);
}

// The bottom line as clearing leaves it: blank, or the label line of width / 8 keys, each its
// number and its empty label padded to eight characters, from column 1 in the current attribute.
// The label line belongs to the screen even while printed text goes to standard output.
void draw_bottom_line(TextScreen& screen) {
    blank_bottom_line(screen);
    if (!screen.label_line) {
        return;
    }
    std::string labels;
    for (int key = 1; key <= screen.width / 8; ++key) {
        std::string label = std::to_string(key);
        label.resize(8, ' ');
        labels += label;
    }
    screen.row = screen.height;
    screen.column = 1;
    store_cells(screen, labels);
    screen.column += static_cast<int>(labels.size());
}

std::uint8_t text_mode_for(const platform::VideoState& display) {
    if (display.kind == platform::DisplayKind::monochrome) {
        return 7;
    }
    return display.columns == 40 ? 1 : 3;
}

// The first screen operation's work: a text mode in place of a graphics mode, the display's
// cursor hidden, and the text window scrolled when the cursor stood on the bottom line.
void finish_set_up(TextScreen& screen) {
    if (screen.set_up) {
        return;
    }
    screen.set_up = true;
    if (!screen.display.text_mode) {
        platform::set_video_mode(text_mode_for(screen.display));
        screen.display = platform::video_state();
        screen.width = screen.display.columns;
        screen.height = screen.display.rows;
        screen.row = std::clamp(screen.row, 1, screen.height);
        screen.column = std::clamp(screen.column, 1, screen.width);
        screen.display_cursor = platform::get_cursor_place();
    }
    platform::set_cursor_shape(hidden_shape);
    if (screen.row == screen.height) {
        scroll_text_window(screen, 1);
        screen.row = screen.height - 1;
        move_display_cursor(screen);
    }
}

// The control codes among the bytes below 32; the others show as glyphs.
bool is_control_code(std::uint8_t byte) {
    switch (byte) {
        case 7:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 28:
        case 29:
        case 30:
        case 31:
            return true;
        default:
            return false;
    }
}

// Bell, tab to the next multiple of 8 columns, line feed and carriage return (both a line end),
// home, form feed (clears), and the four cursor moves, which stay inside the screen and never
// scroll.
void act_on_control_code(TextScreen& screen, std::uint8_t byte) {
    switch (byte) {
        case 7:
            platform::dos_direct_output(7);
            break;
        case 9:
            do {
                put_char(screen, ' ');
            } while ((screen.column - 1) % 8 != 0);
            break;
        case 10:
        case 13:
            line_end(screen);
            break;
        case 11:
            screen.row = 1;
            screen.column = 1;
            break;
        case 12:
            clear_screen(screen);
            break;
        case 28:
            screen.column = std::min(screen.column + 1, screen.width + 1);
            break;
        case 29:
            screen.column = std::max(std::min(screen.column, screen.width) - 1, 1);
            break;
        case 30:
            screen.row = std::max(screen.row - 1, 1);
            break;
        case 31:
            if (screen.row < screen.height - 1) {
                ++screen.row;
            }
            break;
        default:
            break;
    }
}

}  // namespace

TextScreen open_text_screen(bool output_is_console) {
    TextScreen screen;
    screen.display = platform::video_state();
    screen.width = screen.display.columns;
    // A graphics mode gives way to a text mode of 25 rows at the first screen operation.
    screen.height = screen.display.text_mode ? screen.display.rows : 25;
    screen.display_cursor = platform::get_cursor_place();
    screen.row = std::clamp(screen.display_cursor.row + 1, 1, screen.height);
    screen.column = std::clamp(screen.display_cursor.column + 1, 1, screen.width);
    screen.start_shape = platform::get_cursor_shape();
    screen.output_is_console = output_is_console;
    return screen;
}

void clear_screen(TextScreen& screen) {
    finish_set_up(screen);
    scroll_text_window(screen, 0);
    draw_bottom_line(screen);
    screen.row = 1;
    screen.column = 1;
    move_display_cursor(screen);
}

void set_colours(TextScreen& screen, int foreground, int background) {
    finish_set_up(screen);
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
        common::fail(common::failure::illegal_function_call);
    }
    screen.foreground = foreground;
    screen.background = background;
    screen.attribute = attribute_of(foreground, background);
    // VGA and EGA with an enhanced display keep their border black; the others take the
    // border colour, with the intensity bit standing in for a bright background.
    if (screen.display.kind != platform::DisplayKind::vga &&
        screen.display.kind != platform::DisplayKind::ega_enhanced) {
        platform::set_border_colour(static_cast<std::uint8_t>(screen.border + (background >= 8 ? 16 : 0)));
    }
}

void place_cursor(TextScreen& screen, int row, int column) {
    finish_set_up(screen);
    bool row_open = (row >= 1 && row <= screen.height - 1) || (row == screen.height && !screen.label_line);
    bool column_open = column >= 1 && column <= screen.width;
    if (row > 255 || column > 255 || !row_open || !column_open) {
        common::fail(common::failure::illegal_function_call);
    }
    screen.row = row;
    screen.column = column;
    move_display_cursor(screen);
}

void print_line(TextScreen& screen, std::string_view text) {
    finish_set_up(screen);
    int length = static_cast<int>(text.size());
    if (!screen.output_is_console) {
        std::string bytes;
        if (redirected_line_width - (screen.output_column - 1) < length && screen.output_column != 1) {
            bytes += "\r\n";
        }
        bytes += text;
        bytes += "\r\n";
        write_standard_output(bytes);
        screen.output_column = 1;
        return;
    }
    if (screen.width - (screen.column - 1) < length && screen.column != 1) {
        line_end(screen);
    }
    bool fits = screen.column + length - 1 <= screen.width;
    bool printable = std::none_of(text.begin(), text.end(),
                                  [](char character) { return static_cast<std::uint8_t>(character) < 32; });
    if (fits && printable) {
        store_cells(screen, text);
        screen.column += length;
    } else {
        for (char character : text) {
            put_char(screen, static_cast<std::uint8_t>(character));
        }
    }
    line_end(screen);
}

void put_char(TextScreen& screen, std::uint8_t character) {
    finish_set_up(screen);
    if (!screen.output_is_console) {
        if (character == 13) {
            line_end(screen);
            return;
        }
        write_standard_output(std::string(1, static_cast<char>(character)));
        ++screen.output_column;
        return;
    }
    if (is_control_code(character)) {
        act_on_control_code(screen, character);
        return;
    }
    if (screen.column == screen.width + 1) {
        line_end(screen);
    }
    store_cells(screen, std::string_view(reinterpret_cast<const char*>(&character), 1));
    ++screen.column;
}

void line_end(TextScreen& screen) {
    finish_set_up(screen);
    if (!screen.output_is_console) {
        write_standard_output("\r\n");
        screen.output_column = 1;
        return;
    }
    screen.column = 1;
    if (screen.row >= screen.height - 1) {
        scroll_text_window(screen, 1);
        screen.row = screen.height - 1;
    } else {
        ++screen.row;
    }
    move_display_cursor(screen);
}

void show_cursor(TextScreen& screen, CursorStyle style) {
    finish_set_up(screen);
    bool monochrome_mode = screen.display.mode == 7;
    std::uint8_t end = monochrome_mode ? 12 : 7;
    std::uint8_t start = style == CursorStyle::block ? 4 : (monochrome_mode ? 11 : 7);
    move_display_cursor(screen);
    platform::set_cursor_shape({start, end});
}

void hide_cursor(TextScreen& screen) {
    finish_set_up(screen);
    platform::set_cursor_shape(hidden_shape);
}

void set_label_line(TextScreen& screen, bool on) {
    finish_set_up(screen);
    screen.label_line = on;
    int row = screen.row;
    int column = screen.column;
    platform::CursorPlace display_cursor = platform::get_cursor_place();
    draw_bottom_line(screen);
    screen.row = row;
    screen.column = column;
    screen.display_cursor = display_cursor;
    platform::set_cursor_place(display_cursor);
}

void close_text_screen(TextScreen& screen) {
    if (!screen.set_up) {
        // The program never touched the screen: it is left as it was found.
        return;
    }
    // A failure report goes through DOS to the display's cursor; the screen then continues
    // below it, so that the report stays readable.
    platform::CursorPlace display_cursor = platform::get_cursor_place();
    if (display_cursor.row != screen.display_cursor.row || display_cursor.column != screen.display_cursor.column) {
        screen.row = std::clamp(display_cursor.row + 1, 1, screen.height);
        screen.column = std::clamp(display_cursor.column + 1, 1, screen.width);
    }
    screen.label_line = false;
    blank_bottom_line(screen);
    move_display_cursor(screen);
    platform::set_cursor_shape(screen.start_shape);
}

}  // namespace blanker
