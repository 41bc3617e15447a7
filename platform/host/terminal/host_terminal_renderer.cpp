#include "terminal/host_terminal_renderer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "terminal/host_cp437.h"
#include "terminal/host_terminal_terminfo.h"

namespace platform::host {

namespace {

// The PC's colour numbers in the order of the terminal's colours: PC blue is ANSI 4, and so on.
constexpr std::array<int, 8> ansi_colour_of_pc{0, 4, 2, 6, 1, 5, 3, 7};

// DECSCUSR styles: blinking block and blinking underline, as the PC's cursor blinks.
constexpr int blinking_block_style = 1;
constexpr int blinking_underline_style = 3;

// A capability as the terminal is sent it: parameters filled in, padding through tputs.
std::string expand(const std::string& capability, int first, int second = 0) {
    return terminfo_padded(terminfo_expand(capability, first, second));
}

std::string plain(const std::string& capability) { return terminfo_padded(capability); }

// The bytes that make the terminal draw in the colours of a PC attribute.
std::string pen_for(std::uint8_t attribute, const TerminalCapabilities& capabilities) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    const bool bright = foreground >= 8;
    std::string bytes = plain(capabilities.exit_attributes);
    if ((attribute & 0x80) != 0) {
        bytes += plain(capabilities.enter_blink);
    }
    if (capabilities.colours >= 16) {
        bytes += expand(capabilities.set_foreground, ansi_colour_of_pc[foreground & 7] + (bright ? 8 : 0));
    } else {
        if (bright) {
            bytes += plain(capabilities.enter_bold);
        }
        if (capabilities.colours >= 8) {
            bytes += expand(capabilities.set_foreground, ansi_colour_of_pc[foreground & 7]);
        }
    }
    if (capabilities.colours >= 8) {
        bytes += expand(capabilities.set_background, ansi_colour_of_pc[background]);
    }
    return bytes;
}

// Whether a cell shows nothing but its background: a space, code 0 or code 255.
bool is_blank(std::uint8_t character) { return character == ' ' || character == 0 || character == 0xFF; }

// Whether two cells look the same on the terminal: the same character and attribute, or both
// blank on the same background (a blank shows no foreground, and blinking only moves that).
bool looks_same(std::uint8_t character, std::uint8_t attribute, std::uint8_t other_character,
                std::uint8_t other_attribute) {
    if (character == other_character && attribute == other_attribute) {
        return true;
    }
    return is_blank(character) && is_blank(other_character) && (attribute & 0x70) == (other_attribute & 0x70);
}

// Writes the bytes of one render and follows where the terminal's cursor and pen are.
class Painter {
public:
    Painter(const TerminalCapabilities& capabilities, TerminalSize visible, const ScreenPicture& wanted)
        : capabilities_(capabilities), visible_(visible), wanted_(wanted) {}

    // Starts from what the terminal had after the last render.
    void assume(std::optional<CursorPlace> at, std::optional<std::uint8_t> pen) {
        at_ = at;
        pen_ = pen;
    }

    void move_to(int row, int column) {
        if (at_ && at_->row == row && at_->column == column) {
            return;
        }
        std::string best = expand(capabilities_.cursor_address, row, column);
        if (at_ && at_->row == row) {
            auto consider = [&best](std::string candidate) {
                if (!candidate.empty() && candidate.size() < best.size()) {
                    best = std::move(candidate);
                }
            };
            consider(expand(capabilities_.column_address, column));
            // Steps of one column (cuf1, cub1), as long as they are shorter; a cuf1 that moves
            // by printing a blank would change the cells.
            auto single_steps = [&best](const std::string& one, int count) {
                std::string steps;
                if (one.empty() || static_cast<std::uint8_t>(one[0]) >= 0x20 ||
                    one.size() * static_cast<std::size_t>(count) >= best.size()) {
                    return steps;
                }
                for (int done = 0; done < count; ++done) {
                    steps += one;
                }
                return steps;
            };
            const int step = column - at_->column;
            if (step > 0) {
                consider(expand(capabilities_.parm_right, step));
                consider(single_steps(plain(capabilities_.cursor_right), step));
                consider(cells_again(row, at_->column, column, best.size()));
            } else {
                consider(single_steps(plain(capabilities_.cursor_left), -step));
            }
        }
        bytes_ += best;
        at_ = CursorPlace{row, column};
    }

    void draw(int row, int column, std::uint8_t character, std::uint8_t attribute) {
        // A terminal that scrolls when its last cell is written cannot show that cell.
        if (capabilities_.auto_margin && !capabilities_.eat_newline_glitch && row == visible_.rows - 1 &&
            column == visible_.columns - 1) {
            return;
        }
        move_to(row, column);
        if (!pen_ || *pen_ != attribute) {
            bytes_ += pen_for(attribute, capabilities_);
            pen_ = attribute;
        }
        bytes_ += glyph_bytes_in(capabilities_.characters.get(), character);
        if (++at_->column >= visible_.columns) {
            at_.reset();  // the terminal waits to wrap: its cursor is best placed again
        }
    }

    // Adds a capability without parameters.
    void add(const std::string& capability) { bytes_ += plain(capability); }
    void add_expanded(const std::string& capability, int first) { bytes_ += expand(capability, first); }
    std::optional<CursorPlace> at() const { return at_; }
    std::optional<std::uint8_t> pen() const { return pen_; }
    std::string take() { return std::move(bytes_); }

private:
    // The wanted cells from one column up to another of a row, written again in the current pen,
    // as a step to the second column; empty when that is no shorter than the limit or would show
    // any of them otherwise than wanted.
    std::string cells_again(int row, int from, int to, std::size_t limit) const {
        std::string cells;
        if (!pen_ || row >= wanted_.rows || to > wanted_.columns) {
            return cells;
        }
        for (int column = from; column < to; ++column) {
            const std::size_t offset = 2 * (static_cast<std::size_t>(row) * wanted_.columns + column);
            const std::uint8_t character = wanted_.cells[offset];
            if (!looks_same(character, wanted_.cells[offset + 1], character, *pen_)) {
                return {};
            }
            cells += glyph_bytes_in(capabilities_.characters.get(), character);
            if (cells.size() >= limit) {
                return {};
            }
        }
        return cells;
    }

    const TerminalCapabilities& capabilities_;
    TerminalSize visible_;
    const ScreenPicture& wanted_;
    std::string bytes_;
    std::optional<CursorPlace> at_;
    std::optional<std::uint8_t> pen_;
};

CursorPlace clipped(CursorPlace place, TerminalSize visible) {
    return {std::clamp(place.row, 0, std::max(visible.rows - 1, 0)),
            std::clamp(place.column, 0, std::max(visible.columns - 1, 0))};
}

// The attribute of the blanks outside the picture: the background of its last cell.
std::uint8_t outside_attribute(const ScreenPicture& picture) {
    if (picture.cells.size() < 2) {
        return 0x07;
    }
    return static_cast<std::uint8_t>((picture.cells.back() & 0x70) | 0x07);
}

// Draws the cells of the picture that differ from what the terminal shows (every cell when
// whole), and the blanks in the picture's background around it on a larger terminal.
void paint_changed_cells(Painter& painter, const ScreenPicture& shown, const ScreenPicture& wanted,
                         TerminalSize visible, bool whole) {
    const int rows = std::min(wanted.rows, visible.rows);
    const int columns = std::min(wanted.columns, visible.columns);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const std::size_t offset = 2 * (static_cast<std::size_t>(row) * wanted.columns + column);
            if (offset + 1 >= wanted.cells.size()) {
                break;
            }
            if (!whole && looks_same(shown.cells[offset], shown.cells[offset + 1], wanted.cells[offset],
                                     wanted.cells[offset + 1])) {
                continue;
            }
            painter.draw(row, column, wanted.cells[offset], wanted.cells[offset + 1]);
        }
    }
    // A terminal larger than the picture shows blanks in the picture's background around it.
    const std::uint8_t outside = outside_attribute(wanted);
    if ((visible.columns > wanted.columns || visible.rows > wanted.rows) &&
        (whole || outside_attribute(shown) != outside)) {
        for (int row = 0; row < visible.rows; ++row) {
            for (int column = row < wanted.rows ? wanted.columns : 0; column < visible.columns; ++column) {
                painter.draw(row, column, ' ', outside);
            }
        }
    }
}

// Sends the cursor's look (its shape, then cnorm); whether a shape of the terminal's own is set
// afterwards.
bool set_cursor_look(Painter& painter, const TerminalCapabilities& capabilities, CursorLook look, bool shape_set) {
    switch (look) {
        case CursorLook::usual:
            if (shape_set) {
                painter.add(capabilities.reset_cursor_style);
                shape_set = false;
            }
            break;
        case CursorLook::underline:
            painter.add_expanded(capabilities.cursor_style, blinking_underline_style);
            shape_set = shape_set || !capabilities.cursor_style.empty();
            break;
        case CursorLook::block:
            painter.add_expanded(capabilities.cursor_style, blinking_block_style);
            shape_set = shape_set || !capabilities.cursor_style.empty();
            break;
        case CursorLook::hidden:
            break;
    }
    painter.add(capabilities.cursor_normal);
    return shape_set;
}

}  // namespace

std::string render_picture(const ScreenPicture& shown, ScreenPicture& wanted,
                           const TerminalCapabilities& capabilities, TerminalSize visible, int bells) {
    Painter painter(capabilities, visible, wanted);
    bool shape_set = shown.cursor_shape_set;
    const bool whole =
        shown.columns != wanted.columns || shown.rows != wanted.rows || shown.cells.size() != wanted.cells.size();
    if (!whole) {
        painter.assume(shown.terminal_cursor, shown.pen);
    }
    const bool look_changes = whole || shown.cursor_look != wanted.cursor_look;
    if (look_changes && wanted.cursor_look == CursorLook::hidden) {
        painter.add(capabilities.cursor_invisible);
    }
    if (whole) {
        painter.add(capabilities.exit_attributes);
        painter.add(capabilities.clear_screen);
    }
    paint_changed_cells(painter, shown, wanted, visible, whole);
    if (wanted.cursor_look != CursorLook::hidden && visible.rows > 0 && visible.columns > 0) {
        const CursorPlace place = clipped(wanted.cursor, visible);
        painter.move_to(place.row, place.column);
        if (look_changes) {
            shape_set = set_cursor_look(painter, capabilities, wanted.cursor_look, shape_set);
        }
    }
    for (int bell = 0; bell < bells; ++bell) {
        painter.add(capabilities.bell);
    }
    wanted.cursor_shape_set = shape_set;
    wanted.terminal_cursor = painter.at();
    wanted.pen = painter.pen();
    return painter.take();
}

std::string scroll_away(const TerminalCapabilities& capabilities, TerminalSize visible) {
    if (capabilities.scroll_forward.empty() || visible.rows <= 0) {
        return {};
    }
    std::string bytes = expand(capabilities.cursor_address, visible.rows - 1, 0);
    for (int row = 0; row < visible.rows; ++row) {
        bytes += plain(capabilities.scroll_forward);
    }
    return bytes;
}

std::string hand_back(const ScreenPicture& shown, const TerminalCapabilities& capabilities, CursorPlace cursor,
                      TerminalSize visible) {
    std::string bytes = plain(capabilities.exit_attributes);
    if (visible.rows > 0 && visible.columns > 0) {
        const CursorPlace place = clipped(cursor, visible);
        bytes += expand(capabilities.cursor_address, place.row, place.column);
    }
    if (shown.cursor_shape_set) {
        bytes += plain(capabilities.reset_cursor_style);
    }
    bytes += plain(capabilities.cursor_normal);
    return bytes;
}

std::string_view glyph_bytes_in(const CharacterSet* characters, std::uint8_t code) {
    static const CharacterSet utf8 = *make_character_set("UTF-8");
    return (characters != nullptr ? characters : &utf8)->glyphs[code];
}

std::string glyph_bytes(std::uint8_t code) {
    std::string bytes;
    append_utf8(bytes, cp437_glyph(code));
    return bytes;
}

}  // namespace platform::host
