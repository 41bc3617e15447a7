// PC BIOS video services and the text-mode video memory, as the blanker's text screen uses them.
// Rows and columns here are the BIOS's own: counted from 0.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

// The adapter and display, as far as the text screen's choices depend on them.
enum class DisplayKind : std::uint8_t {
    monochrome,    // MDA or Hercules: video memory at B000h, cursor cell of 14 lines
    cga,           // colour graphics adapter: stores must wait for retrace to avoid snow
    ega_colour,    // EGA with a normal colour display
    ega_enhanced,  // EGA with an enhanced colour display
    vga,
};

// Function 0Fh together with the BIOS data area: the mode in force and the screen's size.
struct VideoState {
    std::uint8_t mode = 3;  // 3 is 80x25 colour text, 7 monochrome text, 1 40x25 colour text
    bool text_mode = true;  // false in a graphics mode
    int columns = 80;
    int rows = 25;  // from the BIOS data byte 0040:0084 plus one
    std::uint8_t page = 0;
    DisplayKind kind = DisplayKind::vga;
};
VideoState video_state();

// Function 00h: sets a video mode (the text screen only ever sets a text mode with the number of
// columns of a graphics mode found at start). Clears the screen.
void set_video_mode(std::uint8_t mode);

struct CursorPlace {
    int row = 0;
    int column = 0;
};

// Functions 03h and 02h on the active page.
CursorPlace get_cursor_place();
void set_cursor_place(CursorPlace place);

// The cursor's scan lines; a start line with bit 5 set (0x20) hides the cursor.
struct CursorShape {
    std::uint8_t start = 6;
    std::uint8_t end = 7;
};
constexpr std::uint8_t hidden_cursor_start = 0x20;

// Functions 03h (shape part) and 01h.
CursorShape get_cursor_shape();
void set_cursor_shape(CursorShape shape);

// Function 06h: scrolls the window from (top, left) to (bottom, right) up by lines rows and fills
// the new rows with spaces in attribute; lines 0 clears the whole window.
void scroll_window_up(int top, int left, int bottom, int right, int lines, std::uint8_t attribute);

// Function 09h: writes count copies of a character with an attribute at the cursor, without
// moving the cursor.
void write_char_and_attribute(std::uint8_t character, std::uint8_t attribute, int count);

// Function 0Bh, BH = 0: the border (overscan) colour.
void set_border_colour(std::uint8_t colour);

// The text memory of the active page: columns x rows cells of two bytes, character first, at
// offset 2 x (row x columns + column). Stores into it show on the display.
std::span<std::uint8_t> text_memory();

// The CGA status port 3DAh: bit 0 set during horizontal retrace (the display may be touched),
// bit 3 set during vertical retrace.
std::uint8_t read_cga_status();

}  // namespace platform
