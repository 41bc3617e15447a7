/*
 * Compares, byte for byte, the strings that render_picture, scroll_away and hand_back return with
 * the strings a terminal should receive. Pictures come from blank_picture and put, capabilities
 * from readable_terminal and its variants, so an expected string shows which capability was used
 * and in which order. One test replays the bytes in ReadableTerminalScreen instead and compares
 * the cells they leave with those of a whole repaint. render_picture also records in the wanted
 * picture what it did to the terminal, such as cursor_shape_set, so a rendered picture has to
 * serve as the shown one of the next call.
 */
#include "platform/host/terminal/host_terminal_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using platform::CursorPlace;
using platform::host::CursorLook;
using platform::host::render_picture;
using platform::host::ScreenPicture;
using platform::host::TerminalCapabilities;
using platform::host::TerminalSize;

// A terminal whose capabilities spell themselves out, so that the byte stream reads as a list
// of what the renderer asked for.
TerminalCapabilities readable_terminal(int colours = 16) {
    TerminalCapabilities capabilities;
    // Terminfo parameters: the row comes first, then the column, both printed from zero because
    // there is no %i. Row 4, column 10 gives "<4,10>". The length of these strings matters too,
    // since the renderer picks the shorter way to move.
    capabilities.cursor_address = "<%p1%d,%p2%d>";
    capabilities.clear_screen = "[clear]";
    capabilities.scroll_forward = "[ind]";
    capabilities.exit_attributes = "[0]";
    capabilities.set_foreground = "[f%p1%d]";
    capabilities.set_background = "[b%p1%d]";
    capabilities.enter_bold = "[bold]";
    capabilities.enter_blink = "[blink]";
    capabilities.cursor_invisible = "[hide]";
    capabilities.cursor_normal = "[show]";
    capabilities.cursor_style = "[style%p1%d]";
    capabilities.reset_cursor_style = "[unstyle]";
    capabilities.bell = "[bel]";
    // Decides how bright colours are sent: with 16 colours yellow is foreground 11, with 8 it is
    // bold plus foreground 3, and with 0 no colour string is sent at all.
    capabilities.colours = colours;
    // Together these two describe a terminal that wraps at the right margin but holds the wrap
    // back until the next character, so that even the bottom right cell can be written without
    // scrolling.
    capabilities.auto_margin = true;
    capabilities.eat_newline_glitch = true;
    return capabilities;
}

// A picture of blank cells in light grey on black with a hidden cursor.
ScreenPicture blank_picture(int columns, int rows) {
    // The initializers follow the member order of ScreenPicture, so a member added or moved there
    // changes what they set here.
    ScreenPicture picture{columns, rows, {}, {}, CursorLook::hidden, false, {}, {}};
    // A cell takes two bytes, the character and then its attribute, so 80 by 25 cells make 4000
    // bytes.
    for (int cell = 0; cell < columns * rows; ++cell) {
        picture.cells.push_back(' ');
        picture.cells.push_back(0x07);
    }
    return picture;
}

// Overwrites cells from the given place to the right and leaves the cursor alone. Nothing is
// clipped: the caller keeps the text inside the row, because text past the last column would run
// on into the next row.
void put(ScreenPicture& picture, int row, int column, const std::string& text, std::uint8_t attribute = 0x07) {
    for (char character : text) {
        // In an 80-column picture row 4, column 10 is cell 330, so its character is at offset 660
        // and its attribute at 661.
        const std::size_t offset = 2 * (static_cast<std::size_t>(row) * picture.columns + column);
        // The cast keeps codes above 127 as they are even where char is signed: '\xFF' is stored
        // as 255.
        picture.cells[offset] = static_cast<std::uint8_t>(character);
        picture.cells[offset + 1] = attribute;
        ++column;
    }
}

constexpr TerminalSize eighty_by_25{80, 25};

TEST(TerminalRenderer, UnchangedPictureSendsNothing) {
    ScreenPicture picture = blank_picture(80, 25);
    put(picture, 3, 5, "same");
    // The last argument is the number of bells. With none due and the same picture on both sides,
    // not even a pen reset or a cursor move may be sent.
    EXPECT_EQ(render_picture(picture, picture, readable_terminal(), eighty_by_25, 0), "");
}

TEST(TerminalRenderer, UnknownTerminalIsClearedAndDrawnWhole) {
    ScreenPicture wanted = blank_picture(2, 2);
    put(wanted, 1, 0, "ab", 0x1E);
    // A default ScreenPicture stands for unknown content. The pen is reset before the clear, as
    // some terminals clear in the current background. Both blanks of row 0 reach the last column,
    // hence the new address for row 1, where 0x1E becomes foreground 11 on background 4.
    const std::string bytes = render_picture(ScreenPicture{}, wanted, readable_terminal(), TerminalSize{2, 2}, 0);
    EXPECT_EQ(bytes, "[hide][0][clear]<0,0>[0][f7][b0]  <1,0>[0][f11][b4]ab");
}

TEST(TerminalRenderer, OnlyChangedCellsAreSentAndARunNeedsOneCursorMove) {
    const ScreenPicture shown = blank_picture(80, 25);
    ScreenPicture wanted = shown;
    // Both changes use attribute 0x03, so the pen is set once and still holds for the x sixteen
    // rows further down.
    put(wanted, 4, 10, "12:00:01", 0x03);
    put(wanted, 20, 79, "x", 0x03);
    EXPECT_EQ(render_picture(shown, wanted, readable_terminal(), eighty_by_25, 0),
              "<4,10>[0][f6][b0]12:00:01<20,79>x");
}

TEST(TerminalRenderer, AChangedAttributeAloneRedrawsTheCell) {
    ScreenPicture shown = blank_picture(80, 25);
    put(shown, 0, 0, "a", 0x07);
    ScreenPicture wanted = shown;
    put(wanted, 0, 0, "a", 0x70);
    EXPECT_EQ(render_picture(shown, wanted, readable_terminal(), eighty_by_25, 0), "<0,0>[0][f0][b7]a");
}

// The readable terminal with horizontal moves: hpa, cuf and cuf1.
TerminalCapabilities readable_terminal_with_moves() {
    TerminalCapabilities capabilities = readable_terminal();
    capabilities.column_address = "[hpa%p1%d]";
    capabilities.parm_right = "[C%p1%d]";
    // Two bytes long on purpose for the comparisons of length: one step right costs more than
    // writing one cell again (1 byte) and less than "[C1]" (4 bytes).
    capabilities.cursor_right = "\x1b>";
    capabilities.cursor_left = "\x1b<";
    return capabilities;
}

// xterm's own strings, to count real bytes.
TerminalCapabilities xterm_like() {
    TerminalCapabilities capabilities = readable_terminal();
    // %i makes both parameters count from one, so row 4, column 70 is sent as 5;71. The colour and
    // cursor look strings stay the readable ones.
    capabilities.cursor_address = "\x1b[%i%p1%d;%p2%dH";
    capabilities.column_address = "\x1b[%i%p1%dG";
    capabilities.parm_right = "\x1b[%p1%dC";
    capabilities.cursor_right = "\x1b[C";
    capabilities.cursor_left = "\b";
    return capabilities;
}

struct StepCase {
    const char* name;
    int second_column;    // where the second changed cell is, on row 4 (the first is column 10)
    bool with_moves;      // the terminal offers hpa, cuf and cuf1
    std::string between;  // what the renderer sends between the two changed cells
};

// GoogleTest finds PrintTo through the argument's namespace. With it a failure names the row
// instead of dumping the bytes of the struct.
void PrintTo(const StepCase& row, std::ostream* out) { *out << row.name; }

class TerminalRendererStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(TerminalRendererStep, StepsOverUnchangedCellsTheShortestWay) {
    const StepCase& step = GetParam();
    ScreenPicture shown = blank_picture(80, 25);
    // The text fills columns 11 to 30 in the same attribute as the two changed cells. Only because
    // of that can the renderer step over it by writing it again without touching the pen.
    put(shown, 4, 11, "unchanged cells here", 0x03);
    ScreenPicture wanted = shown;
    put(wanted, 4, 10, "a", 0x03);
    put(wanted, 4, step.second_column, "b", 0x03);
    const TerminalCapabilities terminal = step.with_moves ? readable_terminal_with_moves() : readable_terminal();
    EXPECT_EQ(render_picture(shown, wanted, terminal, eighty_by_25, 0), "<4,10>[0][f6][b0]a" + step.between + "b");
}

// After "a" the cursor is at column 11, and the fewest bytes win. To column 14, "unc" takes 3
// against 4 for "[C3]"; to column 16, "[C5]" takes 4 against 5 for "uncha". Without moves the
// choice is between the cells and an address: 5 bytes against 6 for "<4,16>", but 19 against 6 for
// "<4,30>".
INSTANTIATE_TEST_SUITE_P(Steps, TerminalRendererStep,
                         ::testing::Values(StepCase{"OneCellIsWrittenAgain", 12, true, "u"},
                                           StepCase{"ThreeCellsAreWrittenAgain", 14, true, "unc"},
                                           StepCase{"FiveCellsTakeCuf", 16, true, "[C5]"},
                                           StepCase{"ManyCellsTakeCuf", 30, true, "[C19]"},
                                           StepCase{"ManyCellsWithoutMovesTakeCup", 30, false, "<4,30>"},
                                           StepCase{"FiveCellsWithoutMovesAreWrittenAgain", 16, false, "uncha"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalRenderer, CellsOfAnotherPenAreNotWrittenAgainToStepOverThem) {
    ScreenPicture shown = blank_picture(80, 25);
    // The cell in between has another foreground, so writing it again would need two pen changes.
    // The two-byte step right wins here, although it lost to a single cell of the same pen.
    put(shown, 4, 11, "x", 0x04);
    ScreenPicture wanted = shown;
    put(wanted, 4, 10, "a", 0x03);
    put(wanted, 4, 12, "b", 0x03);
    EXPECT_EQ(render_picture(shown, wanted, readable_terminal_with_moves(), eighty_by_25, 0),
              "<4,10>[0][f6][b0]a\x1b>b");
}

TEST(TerminalRenderer, ABackwardStepOnTheRowTakesHpaWhereShorter) {
    const ScreenPicture shown = blank_picture(80, 25);
    ScreenPicture wanted = shown;
    put(wanted, 4, 70, "a", 0x03);
    // Writing column 70 leaves the cursor at column 71 of the same row. Going to column 2 takes 4
    // bytes as "\x1b[3G", 6 as a full address, and 69 single steps to the left.
    wanted.cursor = CursorPlace{4, 2};
    wanted.cursor_look = CursorLook::usual;
    EXPECT_EQ(render_picture(shown, wanted, xterm_like(), eighty_by_25, 0), "\x1b[5;71H[0][f6][b0]a\x1b[3G[show]");
}

TEST(TerminalRenderer, BlanksOfTheSameBackgroundLookTheSameWhateverTheirForeground) {
    const ScreenPicture shown = blank_picture(80, 25);
    ScreenPicture wanted = blank_picture(80, 25);
    // Odd offsets are the attributes, so this changes the foreground of all cells and leaves their
    // black background.
    for (std::size_t cell = 1; cell < wanted.cells.size(); cell += 2) {
        wanted.cells[cell] = 0x03;
    }
    // The braces build the string from single characters, which keeps the zero byte that would end
    // a C string. Codes 0 and 255 look blank, so neither the yellow foreground nor the blink bit
    // of 0x8E shows.
    put(wanted, 2, 2, std::string{'\x00', '\xFF'}, 0x8E);
    EXPECT_EQ(render_picture(shown, wanted, readable_terminal(), eighty_by_25, 0), "");
    // Background 1 instead of 0 does show under a blank, so exactly this cell is sent.
    put(wanted, 3, 3, " ", 0x13);
    EXPECT_EQ(render_picture(shown, wanted, readable_terminal(), eighty_by_25, 0), "<3,3>[0][f6][b4] ");
}

TEST(TerminalRenderer, TheNextRenderStartsWhereTheTerminalsCursorAndPenAre) {
    ScreenPicture shown = blank_picture(80, 25);
    ScreenPicture first = shown;
    put(first, 14, 37, "12:00:01", 0x03);
    EXPECT_EQ(render_picture(shown, first, xterm_like(), eighty_by_25, 0), "\x1b[15;38H[0][f6][b0]12:00:01");
    // Copied after the render, not before: first now holds the cursor and pen that the render
    // left, and the next call starts from them. The clock ends at column 44, the cursor stands at
    // 45, and a single backspace reaches the digit to change.
    ScreenPicture second = first;
    put(second, 14, 44, "2", 0x03);
    // The cursor stands after the clock's last cell, and the pen is still cyan on black.
    EXPECT_EQ(render_picture(first, second, xterm_like(), eighty_by_25, 0), "\b2");
}

// A terminal that understands the readable terminal's strings: its cells' look (the glyph's
// bytes and the colours, or only the background under a blank) is what the renderer made it show.
class ReadableTerminalScreen {
public:
    // The cells start as empty strings, which equal neither a cleared nor a drawn cell, so a cell
    // the renderer forgot would stand out.
    ReadableTerminalScreen(int columns, int rows) : columns_(columns), rows_(rows), cells_(columns * rows) {}

    // Splits the stream into two-byte steps, "<row,column>" addresses, "[token]" strings and
    // glyphs. Since '<' and '[' open an address and a token, a picture replayed here must not
    // contain them as characters.
    void feed(const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            if (bytes.compare(at, 2, "\x1b>") == 0 || bytes.compare(at, 2, "\x1b<") == 0) {
                column_ += bytes[at + 1] == '>' ? 1 : -1;
                at += 2;
            } else if (bytes[at] == '<') {
                const std::size_t end = bytes.find('>', at);
                std::sscanf(bytes.substr(at + 1, end - at - 1).c_str(), "%d,%d", &row_, &column_);
                at = end + 1;
            } else if (bytes[at] == '[') {
                const std::size_t end = bytes.find(']', at);
                act(bytes.substr(at + 1, end - at - 1));
                at = end + 1;
            } else {
                // Bytes of the form 10xxxxxx continue a UTF-8 character, so all of them go into
                // one cell: U+00A0 arrives as C2 A0 and moves the cursor by one column, not two.
                std::size_t length = 1;
                while (at + length < bytes.size() &&
                       (static_cast<unsigned char>(bytes[at + length]) & 0xC0) == 0x80) {
                    ++length;
                }
                const std::string glyph = bytes.substr(at, length);
                if (row_ < rows_ && column_ < columns_) {
                    // A blank keeps only its background, matching the renderer, which leaves a
                    // blank alone when just its foreground changes. With foreground 6 on
                    // background 4 an "a" is kept as "a406" and a blank as "bg4".
                    const bool blank = glyph == " " || glyph == "\u00A0";
                    cells_[row_ * columns_ + column_] =
                        blank ? "bg" + std::to_string(background_) : glyph + std::to_string(pen_);
                }
                // The cursor stops at the last column and does not wrap, so bytes that relied on
                // an automatic wrap to the next row would put their glyphs in the wrong cell and
                // fail the comparison.
                column_ = std::min(column_ + 1, columns_ - 1);
                at += length;
            }
        }
    }

    const std::vector<std::string>& cells() const { return cells_; }

private:
    // Applies one token without its brackets. Tokens that match nothing, such as hide and show,
    // have no effect. Bold and blink are among them, because "b%d" wants a digit after the b, so
    // the cells do not record either.
    void act(const std::string& token) {
        int value = 0;
        if (token == "0") {
            pen_ = 0;
            background_ = 0;
        } else if (token == "clear") {
            // Distinct from the "bg0" of a blank written on black, so a cell that was only cleared
            // does not pass for a drawn one.
            std::fill(cells_.begin(), cells_.end(), "bg-default");
        } else if (std::sscanf(token.c_str(), "f%d", &value) == 1) {
            // Replaces the last two digits and keeps the background in the hundreds: 407 with
            // foreground 6 becomes 406.
            pen_ = pen_ / 100 * 100 + value;
        } else if (std::sscanf(token.c_str(), "b%d", &value) == 1) {
            background_ = value;
            pen_ = value * 100 + pen_ % 100;
        } else if (std::sscanf(token.c_str(), "hpa%d", &value) == 1) {
            column_ = value;
        } else if (std::sscanf(token.c_str(), "C%d", &value) == 1) {
            column_ += value;
        }
    }

    int columns_;
    int rows_;
    std::vector<std::string> cells_;
    // Cursor and pen outlive a call of feed, as they do on a real terminal. The renderer counts on
    // that when it sends only the differences.
    int row_ = 0;
    int column_ = 0;
    // Background times 100 plus foreground; background_ holds the background once more for blanks.
    int pen_ = 0;
    int background_ = 0;
};

TEST(TerminalRenderer, RenderingStepByStepShowsWhatAWholeRepaintShows) {
    // What the renderer keeps of the terminal (its cells, cursor and pen) never makes it show
    // anything other than a repaint from nothing would: a made-up clock and message moving over a
    // small screen, in changing colours, checked after every step.
    const TerminalSize size{20, 6};
    ReadableTerminalScreen step_by_step(size.columns, size.rows);
    // Has no columns yet, which makes the first step start from a blank picture and repaint the
    // whole screen.
    ScreenPicture shown;
    // A fixed seed, so that the step number in a failure message can be reached again by running
    // the test once more.
    std::uint32_t state = 12345;
    auto next = [&state](std::uint32_t range) {
        state = state * 1103515245 + 12345;
        // The low bits of such a generator repeat after a few calls, so the value is taken from
        // the upper 16.
        return (state >> 16) % range;
    };
    for (int step = 0; step < 300; ++step) {
        ScreenPicture wanted = shown.columns == 0 ? blank_picture(size.columns, size.rows) : shown;
        wanted.cursor_look = CursorLook::hidden;
        // From 0 to 3 changes; a step with none renders an unchanged picture.
        const int changes = static_cast<int>(next(4));
        for (int change = 0; change < changes; ++change) {
            const std::string texts[] = {"12:00:0" + std::to_string(next(10)), " ", "ab c", "  "};
            const std::uint8_t attributes[] = {0x03, 0x07, 0x13, 0x0B, 0x83};
            // The column is at most 11 and the longest text has 8 characters, so the text ends by
            // column 18 and stays in its row of 20.
            put(wanted, static_cast<int>(next(size.rows)), static_cast<int>(next(size.columns - 8)),
                texts[next(4)], attributes[next(5)]);
        }
        step_by_step.feed(render_picture(shown, wanted, readable_terminal_with_moves(), size, 0));
        ReadableTerminalScreen whole(size.columns, size.rows);
        // The whole repaint gets its own copy, because rendering records cursor and pen in the
        // picture it is given. Those of the repaint must not replace the ones that wanted carries
        // into the next step.
        ScreenPicture again = wanted;
        whole.feed(render_picture(ScreenPicture{}, again, readable_terminal_with_moves(), size, 0));
        // Stops at the first difference, as the later steps build on this screen and would only
        // repeat the failure.
        ASSERT_EQ(step_by_step.cells(), whole.cells()) << "step " << step;
        // Only after the render does wanted describe the terminal, so it becomes the shown picture
        // here and not earlier.
        shown = wanted;
    }
}

struct PenCase {
    std::uint8_t attribute;
    int colours;
    std::string pen;
};

void PrintTo(const PenCase& row, std::ostream* out) {
    *out << "attribute " << int{row.attribute} << ", " << row.colours << " colours";
}

class TerminalRendererPen : public ::testing::TestWithParam<PenCase> {};

TEST_P(TerminalRendererPen, ShowsThePcColoursInTheTerminalsOrder) {
    ScreenPicture shown = blank_picture(80, 25);
    ScreenPicture wanted = shown;
    // The cell was blank before, so an x is a change of character whatever the attribute, and even
    // 0x07 gets its pen sent.
    put(wanted, 0, 0, "x", GetParam().attribute);
    EXPECT_EQ(render_picture(shown, wanted, readable_terminal(GetParam().colours), eighty_by_25, 0),
              "<0,0>" + GetParam().pen + "x");
}

// The PC counts blue as 1 and red as 4, the terminal the other way round, so these two bits swap:
// 6 (110) becomes 3 (011) and 1 becomes 4. Bit 3 adds 8 to the foreground or asks for bold, bits 4
// to 6 are the background, and bit 7 blinks: 0x8C is blink with foreground 4, swapped to 1, plus
// 8, which gives 9.
INSTANTIATE_TEST_SUITE_P(Cases, TerminalRendererPen,
                         ::testing::Values(PenCase{0x07, 16, "[0][f7][b0]"},         // light grey on black
                                           PenCase{0x03, 16, "[0][f6][b0]"},         // cyan
                                           PenCase{0x01, 16, "[0][f4][b0]"},         // blue
                                           PenCase{0x06, 16, "[0][f3][b0]"},         // brown
                                           PenCase{0x14, 16, "[0][f1][b4]"},         // red on blue
                                           PenCase{0x0E, 16, "[0][f11][b0]"},        // yellow through colour 11
                                           PenCase{0x0E, 8, "[0][bold][f3][b0]"},    // yellow through bold
                                           PenCase{0x8C, 16, "[0][blink][f9][b0]"},  // blinking light red
                                           PenCase{0x5F, 256, "[0][f15][b5]"},       // white on magenta
                                           PenCase{0x0F, 0, "[0][bold]"}));          // a terminal without colours

TEST(TerminalRenderer, GlyphsAreTheCodePagesInUtf8) {
    // Drawn over a blue background, so that the blanks 0 and 255 change how the cells look.
    ScreenPicture shown = blank_picture(80, 25);
    put(shown, 0, 0, "        ", 0x17);
    ScreenPicture wanted = blank_picture(80, 25);
    // Codes 1, 13 and 127 are control characters to a terminal and have to arrive as symbols; 13
    // sent as it is would be a carriage return. 0 becomes a space and 255 a no-break space.
    put(wanted, 0, 0, std::string{'\x00', '\x01', '\x0D', '\x7F', '\xB0', '\xC9', '\xE1', '\xFF'});
    EXPECT_EQ(render_picture(shown, wanted, readable_terminal(), eighty_by_25, 0),
              "<0,0>[0][f7][b0] \u263A\u266A\u2302\u2591\u2554\u00DF\u00A0");
}

TEST(TerminalRenderer, WhatDoesNotFitASmallerTerminalIsCutOff) {
    const ScreenPicture shown = blank_picture(80, 25);
    ScreenPicture wanted = shown;
    put(wanted, 0, 8, "abcd");
    put(wanted, 12, 0, "gone");
    // Lies outside the 10 by 10 terminal and is pulled in to its last row and column, 9 and 9. Of
    // "abcd" only columns 8 and 9 fit, and row 12 is left out entirely.
    wanted.cursor = {20, 70};
    wanted.cursor_look = CursorLook::usual;
    EXPECT_EQ(render_picture(shown, wanted, readable_terminal(), TerminalSize{10, 10}, 0),
              "<0,8>[0][f7][b0]ab<9,9>[show]");
}

TEST(TerminalRenderer, LastCellIsLeftOutWhereWritingItWouldScroll) {
    const ScreenPicture shown = blank_picture(4, 2);
    ScreenPicture wanted = shown;
    put(wanted, 1, 2, "yz");
    TerminalCapabilities scrolling = readable_terminal();
    // Without the held-back wrap, a character in the bottom right cell would move to a new line at
    // once and scroll the screen, so the z is left out.
    scrolling.eat_newline_glitch = false;
    EXPECT_EQ(render_picture(shown, wanted, scrolling, TerminalSize{4, 2}, 0), "<1,2>[0][f7][b0]y");
    EXPECT_EQ(render_picture(shown, wanted, readable_terminal(), TerminalSize{4, 2}, 0), "<1,2>[0][f7][b0]yz");
}

TEST(TerminalRenderer, WritingTheLastColumnPlacesTheCursorAgain) {
    const ScreenPicture shown = blank_picture(4, 2);
    ScreenPicture wanted = shown;
    put(wanted, 0, 3, "a");
    // This is the next cell in reading order after the a, but terminals differ in where the cursor
    // stands once the last column is written. The renderer therefore sends an address instead of
    // counting on a wrap.
    put(wanted, 1, 0, "b");
    EXPECT_EQ(render_picture(shown, wanted, readable_terminal(), TerminalSize{4, 2}, 0),
              "<0,3>[0][f7][b0]a<1,0>b");
}

struct LookCase {
    const char* name;
    CursorLook from;
    bool shape_set_before;  // Ss sent earlier and not reset since
    CursorLook to;
    bool has_style;
    std::string bytes;
    // What the render must leave in the wanted picture, so that a later render or hand_back knows
    // whether a shape still has to be reset.
    bool shape_set_after;
};

void PrintTo(const LookCase& row, std::ostream* out) { *out << row.name; }

class TerminalRendererCursor : public ::testing::TestWithParam<LookCase> {};

TEST_P(TerminalRendererCursor, ShowsTheCursorOnlyAsThePictureAsks) {
    const LookCase& row = GetParam();
    ScreenPicture shown = blank_picture(80, 25);
    shown.cursor_look = row.from;
    shown.cursor_shape_set = row.shape_set_before;
    // Copied from shown, so the cells are equal and the expected bytes concern the cursor alone. A
    // cursor that is to be hidden gets no move, even though its place changes.
    ScreenPicture wanted = shown;
    wanted.cursor = {2, 7};
    wanted.cursor_look = row.to;
    TerminalCapabilities capabilities = readable_terminal();
    // Empty strings stand for a terminal that cannot change the cursor's shape. A block is then
    // shown as the plain cursor, and no shape counts as set.
    if (!row.has_style) {
        capabilities.cursor_style.clear();
        capabilities.reset_cursor_style.clear();
    }
    EXPECT_EQ(render_picture(shown, wanted, capabilities, eighty_by_25, 0), row.bytes);
    EXPECT_EQ(wanted.cursor_shape_set, row.shape_set_after);
}

// Where the cursor is to appear, the move and the shape come before the show string, so it turns
// up in the right place and form.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalRendererCursor,
    ::testing::Values(
        LookCase{"HiddenStaysHidden", CursorLook::hidden, false, CursorLook::hidden, true, "", false},
        LookCase{"Underline", CursorLook::hidden, false, CursorLook::underline, true, "<2,7>[style3][show]", true},
        LookCase{"Block", CursorLook::underline, true, CursorLook::block, true, "<2,7>[style1][show]", true},
        LookCase{"BackToUsual", CursorLook::block, true, CursorLook::usual, true, "<2,7>[unstyle][show]", false},
        // Hidden after the entry's underline: the shape stays set, and the usual cursor that
        // follows later still resets it.
        LookCase{"HideKeepsTheShapeToReset", CursorLook::underline, true, CursorLook::hidden, true, "[hide]",
                 true},
        LookCase{"UsualAfterHiddenResetsTheShape", CursorLook::hidden, true, CursorLook::usual, true,
                 "<2,7>[unstyle][show]", false},
        LookCase{"UsualNeverStyledSendsNoReset", CursorLook::hidden, false, CursorLook::usual, true, "<2,7>[show]",
                 false},
        LookCase{"MovedOnly", CursorLook::underline, true, CursorLook::underline, true, "<2,7>", true},
        LookCase{"BlockWithoutStyles", CursorLook::hidden, false, CursorLook::block, false, "<2,7>[show]", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalRenderer, WholeRepaintToTheUsualCursorResetsAShapeSetBefore) {
    ScreenPicture shown;  // unknown content, as after a resize
    // The cells are unknown but the flag is still known, and it alone causes the "[unstyle]". The
    // second "<0,0>" follows from the one cell also being the last column.
    shown.cursor_shape_set = true;
    ScreenPicture wanted = blank_picture(1, 1);
    wanted.cursor_look = CursorLook::usual;
    EXPECT_EQ(render_picture(shown, wanted, readable_terminal(), TerminalSize{1, 1}, 0),
              "[0][clear]<0,0>[0][f7][b0] <0,0>[unstyle][show]");
    EXPECT_FALSE(wanted.cursor_shape_set);
}

// Capabilities with terminfo padding, as the vt100 family's entries have them: the delays go
// through tputs and never reach the terminal as text.
struct PaddingCase {
    const char* name;
    // Points to the member to be replaced, so one test body can put padding into whichever
    // capability the row names.
    std::string TerminalCapabilities::*capability;
    std::string padded;
    // Functions rather than finished pictures, so a test builds its own and the render can write
    // into the wanted one.
    ScreenPicture (*shown)();
    ScreenPicture (*wanted)();
    std::string bytes;
};

void PrintTo(const PaddingCase& row, std::ostream* out) { *out << row.name; }

ScreenPicture unknown_picture() { return ScreenPicture{}; }
ScreenPicture blank_2_by_1() { return blank_picture(2, 1); }
ScreenPicture x_at_second_cell() {
    ScreenPicture picture = blank_picture(2, 1);
    put(picture, 0, 1, "x");
    return picture;
}
ScreenPicture underline_cursor() {
    ScreenPicture picture = blank_picture(2, 1);
    picture.cursor_look = CursorLook::underline;
    return picture;
}

class TerminalRendererPadding : public ::testing::TestWithParam<PaddingCase> {};

TEST_P(TerminalRendererPadding, DelaysNeverReachTheTerminalAsText) {
    const PaddingCase& row = GetParam();
    TerminalCapabilities capabilities = readable_terminal();
    // The replaced string differs from the readable one only by its delay, so the expected bytes
    // are those of the capability without padding.
    capabilities.*row.capability = row.padded;
    ScreenPicture wanted = row.wanted();
    // One bell is asked for in all rows, which is why each expected string ends in "[bel]" and why
    // the Bell row needs no other change.
    const std::string bytes = render_picture(row.shown(), wanted, capabilities, TerminalSize{2, 1}, 1);
    // The addresses contain a '<' as well, so the search includes the dollar sign that opens a
    // terminfo delay.
    EXPECT_EQ(bytes.find("$<"), std::string::npos) << bytes;
    EXPECT_EQ(bytes, row.bytes);
}

// The rows cover the forms of a terminfo delay: plain milliseconds, "*" for a delay that grows
// with the lines affected, and "/" for one that is mandatory.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalRendererPadding,
    ::testing::Values(PaddingCase{"CursorAddress", &TerminalCapabilities::cursor_address, "<%p1%d,%p2%d>$<5>",
                                  blank_2_by_1, x_at_second_cell, "<0,1>[0][f7][b0]x[bel]"},
                      PaddingCase{"ClearScreen", &TerminalCapabilities::clear_screen, "[clear]$<50>",
                                  unknown_picture, blank_2_by_1, "[hide][0][clear]<0,0>[0][f7][b0]  [bel]"},
                      PaddingCase{"ExitAttributesProportional", &TerminalCapabilities::exit_attributes, "[0]$<2*>",
                                  blank_2_by_1, x_at_second_cell, "<0,1>[0][f7][b0]x[bel]"},
                      PaddingCase{"CursorStyleMandatory", &TerminalCapabilities::cursor_style, "[style%p1%d]$<3/>",
                                  blank_2_by_1, underline_cursor, "<0,0>[style3][show][bel]"},
                      PaddingCase{"Bell", &TerminalCapabilities::bell, "[bel]$<100/>", blank_2_by_1, blank_2_by_1,
                                  "[bel]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalRenderer, BellsSoundAfterTheCells) {
    ScreenPicture shown = blank_picture(80, 25);
    EXPECT_EQ(render_picture(shown, shown, readable_terminal(), eighty_by_25, 2), "[bel][bel]");
}

TEST(TerminalRenderer, ScrollAwayPushesEveryRowIntoTheHistory) {
    // The scroll string moves the text only when the cursor is on the bottom row, so the address
    // of row 2 comes first. Three rows then need three scrolls.
    EXPECT_EQ(platform::host::scroll_away(readable_terminal(), TerminalSize{10, 3}), "<2,0>[ind][ind][ind]");
}

struct HandBackCase {
    const char* name;
    CursorLook look;
    bool shape_set;
    // Where the cursor is to be left. A place outside the terminal is pulled in: row 30, column 90
    // becomes 24 and 79 on 80 by 25.
    CursorPlace cursor;
    std::string bytes;
};

void PrintTo(const HandBackCase& row, std::ostream* out) { *out << row.name; }

class TerminalRendererHandBack : public ::testing::TestWithParam<HandBackCase> {};

TEST_P(TerminalRendererHandBack, ResetsColoursAndShowsTheUsualCursorAtThePlace) {
    const HandBackCase& row = GetParam();
    ScreenPicture shown = blank_picture(80, 25);
    shown.cursor_look = row.look;
    shown.cursor_shape_set = row.shape_set;
    // Colours are reset first and the cursor is shown last, even when it was showing already. Only
    // the reset of the shape depends on the picture, through cursor_shape_set and not through the
    // look.
    EXPECT_EQ(platform::host::hand_back(shown, readable_terminal(), row.cursor, eighty_by_25), row.bytes);
}

// The shape is reset whenever it was ever set, also when the entry's cursor was hidden again
// before the end (a failure report, a signal, a stop).
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalRendererHandBack,
    ::testing::Values(
        HandBackCase{"BlockShowing", CursorLook::block, true, {5, 0}, "[0]<5,0>[unstyle][show]"},
        HandBackCase{"HiddenAfterTheEntry", CursorLook::hidden, true, {5, 0}, "[0]<5,0>[unstyle][show]"},
        HandBackCase{"NeverStyled", CursorLook::hidden, false, {30, 90}, "[0]<24,79>[show]"}),
    [](const auto& info) { return std::string(info.param.name); });

struct OutsideCase {
    const char* name;
    ScreenPicture (*shown)();
    std::uint8_t background;  // of the picture's cells, in the attribute's bits 4 to 6
    std::string bytes;
};

void PrintTo(const OutsideCase& row, std::ostream* out) { *out << row.name; }

ScreenPicture black_1_by_1() { return blank_picture(1, 1); }

class TerminalRendererOutside : public ::testing::TestWithParam<OutsideCase> {};

// A terminal grown to 2 by 2 around a picture of one cell.
TEST_P(TerminalRendererOutside, BlanksTheRestOfALargerTerminalInThePicturesBackground) {
    const OutsideCase& row = GetParam();
    ScreenPicture wanted = blank_picture(1, 1);
    // The second byte is the attribute of the only cell: background 0x10 with foreground 3 gives
    // 0x13, sent as foreground 6 on background 4.
    wanted.cells[1] = static_cast<std::uint8_t>(row.background | 0x03);
    EXPECT_EQ(render_picture(row.shown(), wanted, readable_terminal(), TerminalSize{2, 2}, 0), row.bytes);
}

// The three cells outside the picture take its background with foreground 7. On the same black
// background nothing is sent, since the picture's own blank differs only in foreground. A new
// background redraws all four cells, with an address for row 1 because row 0 ended in the last
// column.
INSTANTIATE_TEST_SUITE_P(Cases, TerminalRendererOutside,
                         ::testing::Values(OutsideCase{"WholeRepaint", unknown_picture, 0x00,
                                                       "[hide][0][clear]<0,0>[0][f6][b0] [0][f7][b0] <1,0>  "},
                                           OutsideCase{"SameBackgroundLeavesItAlone", black_1_by_1, 0x00, ""},
                                           OutsideCase{"NewBackgroundFillsItAgain", black_1_by_1, 0x10,
                                                       "<0,0>[0][f6][b4] [0][f7][b4] <1,0>  "}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
