// The host screen's renderer: the bytes that turn what a terminal shows into what the video memory
// holds, sending only the cells that changed. It touches no terminal, so tests call it directly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "terminal/host_character_set.h"
#include "platform/video.h"

namespace platform::host {

// A terminal's size in cells.
struct TerminalSize {
    int columns = 0;
    int rows = 0;
};

// How the terminal shows its cursor: hidden, its own usual form (the display's start shape), or
// the underline and block of the message entry.
enum class CursorLook : std::uint8_t { hidden, usual, underline, block };

// One picture of the screen: cells of character and attribute, row by row, and the cursor.
// A picture of 0 columns stands for a terminal whose content is not known.
struct ScreenPicture {
    int columns = 0;
    int rows = 0;
    std::vector<std::uint8_t> cells;
    CursorPlace cursor;
    CursorLook cursor_look = CursorLook::usual;
    // The terminal's cursor shape was set (Ss) and not reset (Se) since: the usual cursor and the
    // hand-back must reset it, so that the shell gets the terminal's default shape again.
    bool cursor_shape_set = false;
    // Where the terminal's cursor stands and the attribute it draws in after this picture was
    // drawn, where known: the next render starts from them instead of placing the cursor and
    // setting the colours again. A picture of unknown content knows neither.
    std::optional<CursorPlace> terminal_cursor;
    std::optional<std::uint8_t> pen;
};

// What the renderer uses of the terminal's terminfo entry: strings as terminfo gives them
// (parameterised ones unexpanded), empty where the terminal lacks the capability.
struct TerminalCapabilities {
    std::string cursor_address;      // cup
    std::string column_address;      // hpa
    std::string cursor_right;        // cuf1
    std::string parm_right;          // cuf
    std::string cursor_left;         // cub1
    std::string clear_screen;        // clear
    std::string scroll_forward;      // ind
    std::string exit_attributes;     // sgr0
    std::string set_foreground;      // setaf
    std::string set_background;      // setab
    std::string enter_bold;          // bold
    std::string enter_blink;         // blink
    std::string cursor_invisible;    // civis
    std::string cursor_normal;       // cnorm
    std::string cursor_style;        // Ss, with the DECSCUSR style as its parameter
    std::string reset_cursor_style;  // Se
    std::string bell;                // bel
    // The character set the terminal shows text in (the locale's); none for UTF-8.
    std::shared_ptr<const CharacterSet> characters;
    int colours = 0;                  // colors
    bool auto_margin = false;         // am
    bool eat_newline_glitch = false;  // xenl
};

// The bytes that bring the terminal from shown to wanted, and sound the bells: the changed cells
// that fit in the visible size (the rest is cut off), then the cursor. When shown is unknown the
// screen is cleared and drawn whole, and the part of a larger terminal outside the picture is
// filled with blanks in the background of the picture's last cell (again whenever that
// background changes). Colours follow the PC's attribute: the sixteen foregrounds through
// colours 8 to 15 where the terminal has sixteen, else through bold; backgrounds 0 to 7; bit 7 as
// blinking; glyphs in the capabilities' character set. Every capability goes out through tputs, so its padding is honoured, never sent as
// text. A step over cells that already look right is made with whichever is shortest: cursor
// addressing, a horizontal move (hpa, cuf, cuf1, cub1) or the cells themselves written again. Two blank
// cells of the same background look the same whatever their foreground. Sets
// wanted.cursor_shape_set, wanted.terminal_cursor and wanted.pen to what the terminal has
// afterwards.
std::string render_picture(const ScreenPicture& shown, ScreenPicture& wanted,
                           const TerminalCapabilities& capabilities, TerminalSize visible, int bells);

// The bytes that scroll the terminal's whole content up into its history, leaving it blank.
std::string scroll_away(const TerminalCapabilities& capabilities, TerminalSize visible);

// The bytes that hand the terminal back: colours reset, the cursor in its usual form at the place,
// and its shape reset (Se) when the picture set one.
std::string hand_back(const ScreenPicture& shown, const TerminalCapabilities& capabilities, CursorPlace cursor,
                      TerminalSize visible);

// The UTF-8 bytes of a code page 437 glyph.
std::string glyph_bytes(std::uint8_t code);

// The bytes of a code page 437 glyph in a character set; UTF-8 for none.
std::string_view glyph_bytes_in(const CharacterSet* characters, std::uint8_t code);

}  // namespace platform::host
