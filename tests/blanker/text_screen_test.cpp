/*
 * Drives the blanker's text screen against a simulated machine and checks the cells, attributes,
 * cursor and display log it leaves behind. A test sets up the simulated display, opens a screen
 * from it, runs a few operations and compares two cursors: the position kept in the screen object
 * and the one the display shows, which can differ. Opening only reads the display; the first
 * operation does the one-time set-up, so the order of display set-up, opening and first operation
 * matters. Screen positions count from 1, while the simulator's cells and cursor count from 0. The
 * last fixture repeats the printing checks with standard output redirected, where text goes to the
 * output and the screen stays blank.
 */
#include "blanker/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/console.h"
#include "platform/sim/console_control.h"
#include "platform/sim/machine.h"
#include "platform/sim/video_control.h"
#include "support/expect_failure.h"
#include "support/sim_screen.h"

namespace {

using blanker::TextScreen;
using common::failure::illegal_function_call;
using platform::DisplayKind;
using platform::sim::cell_attribute;
using platform::sim::cell_text;
using platform::sim::machine;
using test_support::display_cursor;
using test_support::display_cursor_hidden;
using test_support::letters;
using test_support::Place;
using test_support::row_text;

// Reads the position held in the screen object, which may be one column past the right edge while
// a wrap is pending. display_cursor() gives the display's own cursor, which lags behind after
// put_char.
Place cursor_of(const TextScreen& screen) { return {screen.row, screen.column}; }

// The simulated machine is one shared global, so it is reset before each test; otherwise log
// entries, cells or a cursor shape from an earlier test would leak in.
class TextScreenTest : public ::testing::Test {
protected:
    void SetUp() override { platform::sim::reset(); }

    // Opens the screen on a display of this size and kind, then clears it.
    TextScreen open_cleared(int columns = 80, int rows = 25, DisplayKind kind = DisplayKind::vga) {
        // The display must have its size and kind before the screen is opened, because opening
        // copies the size from it. Clearing is then the first operation, so the one-time set-up is
        // already over when a test body starts.
        platform::sim::set_display(columns, rows, kind);
        TextScreen screen = blanker::open_text_screen(true);
        blanker::clear_screen(screen);
        return screen;
    }

    // Puts a marker text on every row so that scrolling shows.
    void mark_rows(int rows) {
        // The marks use attribute 0x1E, unlike the colours the scrolling tests select, so a moved
        // row can be told from a newly filled one. Row 1 is cell row 0, hence the subtraction.
        for (int row = 1; row <= rows; ++row) {
            platform::sim::write_cells(row - 1, 0, "row" + std::to_string(row), 0x1E);
        }
    }
};

TEST_F(TextScreenTest, OpenTakesSizeCursorAndShapeFromTheDisplay) {
    platform::sim::set_display(40, 25, DisplayKind::cga);
    // Counted from 0 here, so {9, 4} must come back from the opened screen as row 10, column 5.
    machine().video.cursor = {9, 4};
    machine().video.shape = {5, 7};
    TextScreen screen = blanker::open_text_screen(true);
    EXPECT_EQ(screen.width, 40);
    EXPECT_EQ(screen.height, 25);
    EXPECT_EQ(cursor_of(screen), (Place{10, 5}));
    EXPECT_EQ(screen.start_shape.start, 5);
    EXPECT_EQ(screen.attribute, 7);
    // The mode change, cursor hiding and scrolling wait for the first operation, so a screen that
    // is opened and never used leaves the display alone.
    EXPECT_TRUE(machine().video.log.empty()) << "opening touches nothing";
}

// One print on row 5 of an 80-column screen: where it starts, where its first letter must land and
// where the line end must leave the cursor.
struct FitCase {
    const char* name;
    int start_column;
    int length;
    Place text_start;  // where the first character lands (a letter 'a')
    Place cursor_after;
};

void PrintTo(const FitCase& row, std::ostream* out) { *out << row.name; }

class PrintLineFit : public TextScreenTest, public ::testing::WithParamInterface<FitCase> {};

// A text fits when start column + length - 1 is at most the width. One that does not fit starts on
// a fresh row, unless it is already at column 1, where moving down would gain nothing.
TEST_P(PrintLineFit, StartsOnAFreshRowOnlyWhenTheTextDoesNotFit) {
    const FitCase& row = GetParam();
    TextScreen screen = open_cleared();
    blanker::place_cursor(screen, 5, row.start_column);
    blanker::print_line(screen, letters(row.length));
    EXPECT_EQ(cursor_of(screen), row.cursor_after);
    EXPECT_EQ(display_cursor(), row.cursor_after) << "the line end moves the display cursor";
    // An empty text has no first letter to look up; for it the cursor checks do the work.
    if (row.length > 0) {
        EXPECT_EQ(cell_text(row.text_start.row - 1, row.text_start.column - 1, row.length), letters(row.length));
    }
    EXPECT_EQ(row_text(row.cursor_after.row), "") << "the row after the text stays empty";
}

// 73 + 8 - 1 = 80 just fits, while 74 + 8 - 1 = 81 moves to row 6 first. Eighty letters from
// column 1 fill row 5 with the wrap still pending, so the line end moves down once, to row 6 and
// not 7. From column 10, 85 letters move to row 6, put 80 there and 5 on row 7, and end on row 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintLineFit,
    ::testing::Values(FitCase{"EightAtColumn73FillsTheRow", 73, 8, {5, 73}, {6, 1}},
                      FitCase{"EightAtColumn74MovesDownFirst", 74, 8, {6, 1}, {7, 1}},
                      FitCase{"EightyAtColumn1EndsTheLineOnce", 1, 80, {5, 1}, {6, 1}},
                      FitCase{"LongerThanTheRowAtColumn1Wraps", 1, 85, {5, 1}, {7, 1}},
                      FitCase{"LongerThanTheRowElsewhereMovesDownAndWraps", 10, 85, {6, 1}, {8, 1}},
                      FitCase{"EmptyTextAtColumn80OnlyEndsTheLine", 80, 0, {5, 80}, {6, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextScreenTest, LongTextContinuesAtColumnOneOfTheNextRow) {
    TextScreen screen = open_cleared();
    blanker::print_line(screen, letters(85));
    EXPECT_EQ(row_text(1), letters(80));
    EXPECT_EQ(row_text(2), letters(85).substr(80));
}

// 'x' fills column 79 and 'y' column 80, which leaves the cursor at 81 instead of on row 4. Only
// 'z' carries out the wrap: it lands at row 4, column 1 and the cursor ends at column 2. Wrapping
// at once would give a full row an extra blank line.
TEST_F(TextScreenTest, DeferredWrapHoldsTheCursorPastTheLastColumnUntilTheNextCharacter) {
    TextScreen screen = open_cleared();
    blanker::place_cursor(screen, 3, 79);
    blanker::put_char(screen, 'x');
    blanker::put_char(screen, 'y');
    EXPECT_EQ(cursor_of(screen), (Place{3, 81}));
    EXPECT_EQ(row_text(4), "");
    blanker::put_char(screen, 'z');
    EXPECT_EQ(cursor_of(screen), (Place{4, 2}));
    EXPECT_EQ(row_text(4), "z");
}

TEST_F(TextScreenTest, PutCharWritesTheCurrentAttributeAndNeverMovesTheDisplayCursor) {
    TextScreen screen = open_cleared();
    blanker::set_colours(screen, 14, 1);
    blanker::place_cursor(screen, 2, 3);
    // Emptied after the set-up and place_cursor, so an entry found later can only come from
    // put_char.
    machine().video.log.clear();
    blanker::put_char(screen, 'A');
    blanker::put_char(screen, 1);  // a byte below 32 that is no control code shows as its glyph
    EXPECT_EQ(cell_text(1, 2, 2), "A\x01");
    // Foreground 14 is 0x0E and background 1 adds 0x10, giving 0x1E.
    EXPECT_EQ(cell_attribute(1, 2), 0x1E);
    EXPECT_EQ(cell_attribute(1, 3), 0x1E);
    EXPECT_TRUE(machine().video.log.empty());
    // Still where place_cursor left it, although two characters have moved the screen's own cursor
    // on to column 5.
    EXPECT_EQ(display_cursor(), (Place{2, 3}));
}

// A control code with the cursor position before it and the one expected after it, on an 80 by 25
// screen.
struct ControlCase {
    const char* name;
    std::uint8_t code;
    Place before;
    Place after;
};

void PrintTo(const ControlCase& row, std::ostream* out) { *out << row.name; }

class PutCharControl : public TextScreenTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(PutCharControl, ActsInsteadOfShowingAGlyph) {
    const ControlCase& row = GetParam();
    TextScreen screen = open_cleared();
    // Dots fill the whole row so that a stray glyph or blank would show.
    platform::sim::write_cells(row.before.row - 1, 0, std::string(80, '.'), 0x07);
    blanker::place_cursor(screen, row.before.row, row.before.column);
    blanker::put_char(screen, row.code);
    EXPECT_EQ(cursor_of(screen), row.after);
    // The tab is exempt because it moves by writing spaces over the cells it passes.
    if (row.code != 9) {
        EXPECT_EQ(row_text(row.before.row), std::string(80, '.')) << "nothing is written";
    }
}

// Tab stops lie 8 columns apart at 1, 9, 17 and so on, so a tab from 3 goes to 9 and one from 9
// goes on to 17. The text window ends at row 24 of 25, which is why cursor down stays there.
INSTANTIATE_TEST_SUITE_P(Cases, PutCharControl,
                         ::testing::Values(ControlCase{"CarriageReturnEndsTheLine", 13, {5, 9}, {6, 1}},
                                           ControlCase{"LineFeedEndsTheLine", 10, {5, 9}, {6, 1}},
                                           ControlCase{"TabGoesToTheNextStop", 9, {5, 3}, {5, 9}},
                                           ControlCase{"TabAtAStopGoesAWholeStop", 9, {5, 9}, {5, 17}},
                                           ControlCase{"HomeGoesToTheTopLeft", 11, {5, 9}, {1, 1}},
                                           ControlCase{"RightMovesOn", 28, {5, 9}, {5, 10}},
                                           ControlCase{"LeftStopsAtTheEdge", 29, {5, 1}, {5, 1}},
                                           ControlCase{"UpMovesUp", 30, {5, 9}, {4, 9}},
                                           ControlCase{"DownStopsAtTheWindowBottom", 31, {24, 9}, {24, 9}}),
                         [](const auto& info) { return std::string(info.param.name); });

// From column 6 the tab fills columns 6 to 8, cell columns 5 to 7, with 4 x 16 + 2 = 0x42. Column
// 9 keeps the 0x07 from the clearing, which came before the colour change.
TEST_F(TextScreenTest, TabWritesSpacesInTheCurrentAttribute) {
    TextScreen screen = open_cleared();
    blanker::set_colours(screen, 2, 4);
    blanker::place_cursor(screen, 5, 6);
    blanker::put_char(screen, 9);
    EXPECT_EQ(cell_attribute(4, 5), 0x42);
    EXPECT_EQ(cell_attribute(4, 7), 0x42);
    EXPECT_EQ(cell_attribute(4, 8), 0x07) << "the tab stop itself is not written";
}

// The bell is counted by the simulator and must leave no glyph in the first cell.
TEST_F(TextScreenTest, BellSoundsThroughConsoleOutput) {
    TextScreen screen = open_cleared();
    blanker::put_char(screen, 7);
    EXPECT_EQ(machine().video.bells, 1U);
    EXPECT_EQ(row_text(1), "");
}

// The carriage return inside the text ends row 1 just as put_char would, and print_line's own line
// end follows \"cd\", so the cursor reaches row 3.
TEST_F(TextScreenTest, TextWithAControlCodeGoesCharacterByCharacter) {
    TextScreen screen = open_cleared();
    blanker::print_line(screen, "ab\rcd");
    EXPECT_EQ(row_text(1), "ab");
    EXPECT_EQ(row_text(2), "cd");
    EXPECT_EQ(cursor_of(screen), (Place{3, 1}));
}

struct ScrollCase {
    const char* name;
    int columns;
    int rows;
    // Either the last row of the text window or the bottom line below it.
    int start_row;
};

void PrintTo(const ScrollCase& row, std::ostream* out) { *out << row.name; }

class LineEndScroll : public TextScreenTest, public ::testing::WithParamInterface<ScrollCase> {};

// The text window is every row but the last. With 25 rows, a line end on row 24 moves rows 2 to 24
// up by one, blanks row 24 and puts the cursor there; row 25 keeps both its text and its
// attribute.
TEST_P(LineEndScroll, ScrollsTheTextWindowAndLeavesTheBottomLineAlone) {
    const ScrollCase& row = GetParam();
    TextScreen screen = open_cleared(row.columns, row.rows);
    blanker::set_colours(screen, 3, 0);
    mark_rows(row.rows);
    blanker::place_cursor(screen, row.start_row, 5);
    blanker::line_end(screen);
    EXPECT_EQ(cursor_of(screen), (Place{row.rows - 1, 1}));
    EXPECT_EQ(display_cursor(), (Place{row.rows - 1, 1}));
    EXPECT_EQ(row_text(1), "row2") << "row 1 is lost";
    EXPECT_EQ(row_text(row.rows - 2), "row" + std::to_string(row.rows - 1));
    EXPECT_EQ(row_text(row.rows - 1), "");
    EXPECT_EQ(cell_attribute(row.rows - 2, 0), 3) << "the new row takes the current attribute";
    EXPECT_EQ(row_text(row.rows), "row" + std::to_string(row.rows));
    EXPECT_EQ(cell_attribute(row.rows - 1, 0), 0x1E);
}

// Starting on the bottom line gives the same single scroll as starting on row 24, and the cursor
// comes back up into the window. The 50-row and 40-column cases show that the window follows the
// screen's size.
INSTANTIATE_TEST_SUITE_P(Cases, LineEndScroll,
                         ::testing::Values(ScrollCase{"Row24Of25", 80, 25, 24},
                                           ScrollCase{"BottomLineOf25", 80, 25, 25},
                                           ScrollCase{"Row49Of50", 80, 50, 49},
                                           ScrollCase{"Row24Of40Columns", 40, 25, 24}),
                         [](const auto& info) { return std::string(info.param.name); });

// Row 23 still has a window row beneath it, so the cursor goes to 24 and the first mark stays on
// row 1.
TEST_F(TextScreenTest, LineEndAboveTheWindowBottomOnlyMovesDown) {
    TextScreen screen = open_cleared();
    mark_rows(25);
    blanker::place_cursor(screen, 23, 40);
    blanker::line_end(screen);
    EXPECT_EQ(cursor_of(screen), (Place{24, 1}));
    EXPECT_EQ(row_text(1), "row1");
}

struct PlaceCase {
    int row;
    int column;
};

void PrintTo(const PlaceCase& row, std::ostream* out) { *out << "row " << row.row << ", column " << row.column; }

class PlaceCursorRefused : public TextScreenTest, public ::testing::WithParamInterface<PlaceCase> {};

// The position has to be checked before anything is changed: after a refusal the cursor is still
// at the earlier row 7, column 9 and the display has received nothing.
TEST_P(PlaceCursorRefused, FailsWithIllegalFunctionCallAndMovesNothing) {
    TextScreen screen = open_cleared();
    blanker::place_cursor(screen, 7, 9);
    machine().video.log.clear();
    EXPECT_FAILS_WITH(blanker::place_cursor(screen, GetParam().row, GetParam().column), illegal_function_call);
    EXPECT_EQ(cursor_of(screen), (Place{7, 9}));
    EXPECT_TRUE(machine().video.log.empty());
}

// Valid positions run from 1 to 25 and from 1 to 80, so 0, 26 and 81 are the nearest values
// outside. One bad coordinate is enough for a refusal even when the other is good.
INSTANTIATE_TEST_SUITE_P(Cases, PlaceCursorRefused,
                         ::testing::Values(PlaceCase{0, 1}, PlaceCase{1, 0}, PlaceCase{26, 1}, PlaceCase{1, 81},
                                           PlaceCase{-1, 1}, PlaceCase{1, -1}, PlaceCase{-32768, 5},
                                           PlaceCase{256, 1}, PlaceCase{1, 256}, PlaceCase{0, 0}));

// Line ends never go to row 25, but place_cursor may, as long as the label line is off.
TEST_F(TextScreenTest, PlaceCursorAcceptsTheCornersAndTheBottomLine) {
    TextScreen screen = open_cleared();
    for (PlaceCase place : {PlaceCase{1, 1}, PlaceCase{24, 80}, PlaceCase{25, 1}, PlaceCase{25, 80}}) {
        blanker::place_cursor(screen, place.row, place.column);
        EXPECT_EQ(cursor_of(screen), (Place{place.row, place.column}));
        EXPECT_EQ(display_cursor(), (Place{place.row, place.column}));
    }
}

// While the labels occupy row 25 it is refused like a row off the screen and row 24 becomes the
// last valid one. Switching the labels off opens it again.
TEST_F(TextScreenTest, TheLabelLineClosesTheBottomLineToPlaceCursor) {
    TextScreen screen = open_cleared();
    blanker::set_label_line(screen, true);
    EXPECT_FAILS_WITH(blanker::place_cursor(screen, 25, 1), illegal_function_call);
    blanker::place_cursor(screen, 24, 1);
    blanker::set_label_line(screen, false);
    blanker::place_cursor(screen, 25, 1);
    EXPECT_EQ(cursor_of(screen), (Place{25, 1}));
}

// The column limit is the width taken from the display, not a fixed 80.
TEST_F(TextScreenTest, PlaceCursorOnAFortyColumnScreenStopsAtColumn40) {
    TextScreen screen = open_cleared(40, 25);
    blanker::place_cursor(screen, 1, 40);
    EXPECT_FAILS_WITH(blanker::place_cursor(screen, 1, 41), illegal_function_call);
}

struct ColourCase {
    int foreground;
    int background;
};

void PrintTo(const ColourCase& row, std::ostream* out) {
    *out << "foreground " << row.foreground << ", background " << row.background;
}

class SetColoursRefused : public TextScreenTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(SetColoursRefused, FailsWithIllegalFunctionCallAndChangesNothing) {
    // A CGA display is used because accepted colours write the border there. On a VGA display the
    // log would stay empty anyway and the last check would prove nothing.
    TextScreen screen = open_cleared(80, 25, DisplayKind::cga);
    blanker::set_colours(screen, 3, 0);
    machine().video.log.clear();
    EXPECT_FAILS_WITH(blanker::set_colours(screen, GetParam().foreground, GetParam().background),
                      illegal_function_call);
    EXPECT_EQ(screen.attribute, 3);
    EXPECT_EQ(screen.foreground, 3);
    EXPECT_EQ(screen.background, 0);
    EXPECT_TRUE(machine().video.log.empty()) << "not even the border is written";
}

// Foreground runs from 0 to 31 and background from 0 to 15, so 32 and 16 are the first values too
// large. A valid foreground does not save a bad background: 3 with 255 is refused whole.
INSTANTIATE_TEST_SUITE_P(Cases, SetColoursRefused,
                         ::testing::Values(ColourCase{32, 0}, ColourCase{0, 16}, ColourCase{-1, 0},
                                           ColourCase{0, -1}, ColourCase{256, 0}, ColourCase{3, 255}));

struct AttributeCase {
    int foreground;
    int background;
    std::uint8_t attribute;
};

void PrintTo(const AttributeCase& row, std::ostream* out) {
    *out << "foreground " << row.foreground << ", background " << row.background;
}

class SetColoursAttribute : public TextScreenTest, public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(SetColoursAttribute, ClearedCellsTakeTheAttribute) {
    const AttributeCase& row = GetParam();
    TextScreen screen = open_cleared();
    blanker::set_colours(screen, row.foreground, row.background);
    // Moves the cursor away from the top left, so the position checks at the end show that
    // clearing brings it home.
    blanker::place_cursor(screen, 10, 10);
    blanker::clear_screen(screen);
    EXPECT_EQ(screen.attribute, row.attribute);
    // Goes through all 25 rows, because clearing covers the bottom line as well as the text
    // window.
    for (int line = 0; line < 25; ++line) {
        for (int column = 0; column < 80; ++column) {
            ASSERT_EQ(cell_attribute(line, column), row.attribute) << line << ", " << column;
        }
        ASSERT_EQ(cell_text(line), std::string(80, ' '));
    }
    EXPECT_EQ(cursor_of(screen), (Place{1, 1}));
    EXPECT_EQ(display_cursor(), (Place{1, 1}));
}

// The low four bits of the foreground stay in place, the low three bits of the background go to
// bits 4 to 6, and a foreground of 16 or more sets bit 7. For 20 and 9 that is 4 + 0x10 + 0x80 =
// 0x94; the 8 in background 9 is dropped.
INSTANTIATE_TEST_SUITE_P(Cases, SetColoursAttribute,
                         ::testing::Values(AttributeCase{3, 0, 0x03}, AttributeCase{7, 0, 0x07},
                                           AttributeCase{15, 7, 0x7F}, AttributeCase{16, 0, 0x80},
                                           AttributeCase{20, 9, 0x94}, AttributeCase{31, 15, 0xFF}));

struct BorderCase {
    DisplayKind kind;
    int background;
    // The display log expected from set_colours alone; empty when the display gets no border
    // write.
    std::vector<std::string> log;
};

void PrintTo(const BorderCase& row, std::ostream* out) {
    *out << "display kind " << static_cast<int>(row.kind) << ", background " << row.background;
}

class SetColoursBorder : public TextScreenTest, public ::testing::WithParamInterface<BorderCase> {};

TEST_P(SetColoursBorder, WritesTheBorderExceptOnVgaAndEnhancedEga) {
    TextScreen screen = open_cleared(80, 25, GetParam().kind);
    machine().video.log.clear();
    blanker::set_colours(screen, 3, GetParam().background);
    EXPECT_EQ(machine().video.log, GetParam().log);
}

// Of the background, only the 8 reaches the border, as 16: backgrounds 0 and 7 give 0, while 8 and
// 15 give 16. Background 9 would give 16 too, so the empty logs for VGA and enhanced EGA show that
// the write is left out.
INSTANTIATE_TEST_SUITE_P(Cases, SetColoursBorder,
                         ::testing::Values(BorderCase{DisplayKind::vga, 9, {}},
                                           BorderCase{DisplayKind::ega_enhanced, 9, {}},
                                           BorderCase{DisplayKind::ega_colour, 0, {"border 0"}},
                                           BorderCase{DisplayKind::ega_colour, 8, {"border 16"}},
                                           BorderCase{DisplayKind::cga, 7, {"border 0"}},
                                           BorderCase{DisplayKind::monochrome, 15, {"border 16"}}));

struct LabelCase {
    int columns;
    std::string bottom_line;
};

void PrintTo(const LabelCase& row, std::ostream* out) { *out << "columns " << row.columns; }

class LabelLine : public TextScreenTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LabelLine, ShowsEveryEighthColumnAKeyNumber) {
    TextScreen screen = open_cleared(GetParam().columns, 25);
    blanker::set_colours(screen, 3, 0);
    blanker::set_label_line(screen, true);
    EXPECT_EQ(cell_text(24), GetParam().bottom_line);
    // Clearing blanks the bottom line along with the rest, so it has to draw the labels again
    // while they are switched on.
    blanker::clear_screen(screen);
    EXPECT_EQ(cell_text(24), GetParam().bottom_line) << "clearing draws it again";
    EXPECT_EQ(cell_attribute(24, GetParam().columns - 1), 3);
    EXPECT_EQ(cursor_of(screen), (Place{1, 1}));
}

// Key n starts at column 8 x (n - 1) + 1, so key 10 starts at column 73 and its two digits need
// six blanks to reach 80. Forty columns have room for five keys.
INSTANTIATE_TEST_SUITE_P(Cases, LabelLine,
                         ::testing::Values(LabelCase{80,
                                                     "1       2       3       4       5       "
                                                     "6       7       8       9       10      "},
                                           LabelCase{40, "1       2       3       4       5       "}));

TEST_F(TextScreenTest, SwitchingTheLabelLineKeepsTheCursorAndBlanksTheLineWhenOff) {
    TextScreen screen = open_cleared();
    blanker::place_cursor(screen, 3, 7);
    // Separates the two cursors, column 8 on the screen and column 7 on the display, so the checks
    // below show that switching the labels disturbs neither.
    blanker::put_char(screen, 'x');
    blanker::set_label_line(screen, true);
    EXPECT_EQ(cursor_of(screen), (Place{3, 8}));
    EXPECT_EQ(display_cursor(), (Place{3, 7}));
    blanker::set_label_line(screen, false);
    EXPECT_EQ(cell_text(24), std::string(80, ' '));
    EXPECT_EQ(cursor_of(screen), (Place{3, 8}));
}

// 36 + 6 - 1 = 41 is past column 40, so the six letters go to row 3 and row 2 stays empty. The 45
// letters then start at column 1 of row 4 and leave 5 for row 5.
TEST_F(TextScreenTest, FortyColumnScreenWrapsAtColumn40) {
    TextScreen screen = open_cleared(40, 25);
    blanker::place_cursor(screen, 2, 36);
    blanker::print_line(screen, letters(6));
    EXPECT_EQ(row_text(2), "");
    EXPECT_EQ(row_text(3), letters(6));
    blanker::print_line(screen, letters(45));
    EXPECT_EQ(row_text(4), letters(40));
    EXPECT_EQ(row_text(5), letters(45).substr(40));
    EXPECT_EQ(cursor_of(screen), (Place{6, 1}));
}

struct SetUpCase {
    const char* name;
    std::uint8_t graphics_mode;
    DisplayKind kind;
    std::string mode_set;
    int width;
};

void PrintTo(const SetUpCase& row, std::ostream* out) { *out << row.name; }

class SetUpFromGraphics : public TextScreenTest, public ::testing::WithParamInterface<SetUpCase> {};

// Opening in a graphics mode already reports no change to the display; place_cursor, as the first
// operation, sets the text mode before it does anything else that is logged.
TEST_P(SetUpFromGraphics, FirstOperationSetsATextModeOfTheSameWidth) {
    machine().video.kind = GetParam().kind;
    platform::sim::set_graphics_mode(GetParam().graphics_mode);
    TextScreen screen = blanker::open_text_screen(true);
    EXPECT_TRUE(machine().video.log.empty());
    blanker::place_cursor(screen, 2, 2);
    ASSERT_FALSE(machine().video.log.empty());
    EXPECT_EQ(machine().video.log.front(), GetParam().mode_set);
    EXPECT_TRUE(machine().video.text_mode);
    EXPECT_EQ(screen.width, GetParam().width);
    EXPECT_EQ(screen.height, 25);
    blanker::print_line(screen, "hi");
    // Column 1 is blank because the cursor was placed at column 2, so the position asked for
    // survives the mode change.
    EXPECT_EQ(row_text(2), " hi");
    // Only the first operation sets the mode.
    blanker::clear_screen(screen);
    EXPECT_EQ(std::count(machine().video.log.begin(), machine().video.log.end(), GetParam().mode_set), 1);
}

// A monochrome display gets mode 7. On the colour displays the width decides: 80 columns give mode
// 3 and 40 give mode 1.
INSTANTIATE_TEST_SUITE_P(Cases, SetUpFromGraphics,
                         ::testing::Values(SetUpCase{"EightyColumnsColour", 0x12, DisplayKind::vga, "mode 3", 80},
                                           SetUpCase{"FortyColumnsColour", 0x04, DisplayKind::cga, "mode 1", 40},
                                           SetUpCase{"Monochrome", 0x06, DisplayKind::monochrome, "mode 7", 80}),
                         [](const auto& info) { return std::string(info.param.name); });

// put_char does not touch the display cursor by itself, so the hiding seen here comes from the
// set-up before the first operation.
TEST_F(TextScreenTest, FirstOperationHidesTheDisplayCursor) {
    TextScreen screen = blanker::open_text_screen(true);
    blanker::put_char(screen, 'x');
    EXPECT_TRUE(display_cursor_hidden());
}

TEST_F(TextScreenTest, CursorOnTheBottomLineAtStartScrollsTheTextWindowOnce) {
    mark_rows(25);
    // Counted from 0, this is row 25, column 11. The first operation scrolls the window and moves
    // the cursor up to row 24 in the same column, so 'x' follows ten blanks and the bottom line
    // keeps its mark.
    machine().video.cursor = {24, 10};
    TextScreen screen = blanker::open_text_screen(true);
    blanker::put_char(screen, 'x');
    EXPECT_EQ(row_text(1), "row2");
    EXPECT_EQ(row_text(23), "row24");
    EXPECT_EQ(row_text(24), std::string(10, ' ') + "x");
    EXPECT_EQ(row_text(25), "row25");
    blanker::put_char(screen, 'y');
    EXPECT_EQ(row_text(1), "row2") << "only the first operation scrolls";
}

TEST_F(TextScreenTest, CursorElsewhereAtStartScrollsNothing) {
    mark_rows(25);
    // Row 24, column 11 is already inside the text window. 'x' joins the existing mark after five
    // untouched blanks.
    machine().video.cursor = {23, 10};
    TextScreen screen = blanker::open_text_screen(true);
    blanker::put_char(screen, 'x');
    EXPECT_EQ(row_text(1), "row1");
    EXPECT_EQ(row_text(24), "row24     x");
}

TEST_F(TextScreenTest, CgaStoresWaitForRetraceAndOtherDisplaysDoNot) {
    for (DisplayKind kind : {DisplayKind::cga, DisplayKind::vga}) {
        // Puts the count of status reads back to zero, so the reads made for CGA do not count
        // against VGA.
        platform::sim::reset();
        TextScreen screen = open_cleared(80, 25, kind);
        blanker::print_line(screen, "snow free");
        blanker::put_char(screen, '!');
        EXPECT_EQ(row_text(1), "snow free");
        EXPECT_EQ(row_text(2), "!");
        if (kind == DisplayKind::cga) {
            // The number of reads depends on how long the waits last, so the check asks just for
            // some.
            EXPECT_GT(machine().video.status_reads, 0U);
        } else {
            EXPECT_EQ(machine().video.status_reads, 0U);
        }
    }
}

struct ShapeCase {
    DisplayKind kind;
    blanker::CursorStyle style;
    std::uint8_t start;
    std::uint8_t end;
};

void PrintTo(const ShapeCase& row, std::ostream* out) {
    *out << "display kind " << static_cast<int>(row.kind) << ", style " << static_cast<int>(row.style);
}

class ShowCursor : public TextScreenTest, public ::testing::WithParamInterface<ShapeCase> {};

// put_char moves the screen's cursor to column 7 and leaves the display's at 6; show_cursor has to
// bring the display cursor up to date as well as set its shape.
TEST_P(ShowCursor, ShowsTheShapeOfTheModeAtTheCursor) {
    TextScreen screen = open_cleared(80, 25, GetParam().kind);
    blanker::place_cursor(screen, 4, 6);
    blanker::put_char(screen, 'x');
    blanker::show_cursor(screen, GetParam().style);
    EXPECT_EQ(machine().video.shape.start, GetParam().start);
    EXPECT_EQ(machine().video.shape.end, GetParam().end);
    EXPECT_EQ(display_cursor(), (Place{4, 7}));
    blanker::hide_cursor(screen);
    EXPECT_TRUE(display_cursor_hidden());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShowCursor,
    ::testing::Values(ShapeCase{DisplayKind::vga, blanker::CursorStyle::underline, 7, 7},
                      ShapeCase{DisplayKind::vga, blanker::CursorStyle::block, 4, 7},
                      ShapeCase{DisplayKind::monochrome, blanker::CursorStyle::underline, 11, 12},
                      ShapeCase{DisplayKind::monochrome, blanker::CursorStyle::block, 4, 12}));

// After 'x' in column 80 the screen's cursor stands at 81, which the display does not have, so it
// is shown at column 80 of the same row.
TEST_F(TextScreenTest, ShowCursorWaitingToWrapShowsItInTheLastColumn) {
    TextScreen screen = open_cleared();
    blanker::place_cursor(screen, 4, 80);
    blanker::put_char(screen, 'x');
    blanker::show_cursor(screen, blanker::CursorStyle::underline);
    EXPECT_EQ(display_cursor(), (Place{4, 80}));
}

TEST_F(TextScreenTest, CloseBlanksTheBottomLineAndShowsTheStartCursorAtTheCursor) {
    // Set before opening, because the screen remembers the shape it finds then and closing puts
    // that one back.
    machine().video.shape = {6, 7};
    TextScreen screen = open_cleared();
    blanker::set_colours(screen, 3, 0);
    blanker::set_label_line(screen, true);
    blanker::place_cursor(screen, 12, 30);
    blanker::print_line(screen, "kept");
    blanker::close_text_screen(screen);
    EXPECT_FALSE(screen.label_line);
    EXPECT_EQ(cell_text(24), std::string(80, ' '));
    EXPECT_EQ(cell_attribute(24, 0), 3);
    EXPECT_EQ(row_text(12), std::string(29, ' ') + "kept");
    EXPECT_EQ(display_cursor(), (Place{13, 1}));
    EXPECT_EQ(machine().video.shape.start, 6);
    EXPECT_EQ(machine().video.shape.end, 7);
}

// The DOS output moves the display cursor without the screen object knowing: the object still says
// row 2, while the report fills row 3 and leaves the display at row 4. Closing must keep row 4, or
// later output would overwrite the report.
TEST_F(TextScreenTest, CloseAfterAReportThroughDosKeepsTheCursorBelowTheReport) {
    TextScreen screen = open_cleared();
    blanker::print_line(screen, "message");
    for (char byte : std::string("\r\nIllegal function call\r\n")) {
        platform::dos_direct_output(static_cast<std::uint8_t>(byte));
    }
    blanker::close_text_screen(screen);
    EXPECT_EQ(row_text(3), "Illegal function call");
    EXPECT_EQ(display_cursor(), (Place{4, 1}));
}

// With no operation between opening and closing, the set-up never ran and there is nothing to
// undo, so even the bottom line must not be blanked.
TEST_F(TextScreenTest, CloseLeavesAnUntouchedScreenAsItWasFound) {
    mark_rows(25);
    machine().video.cursor = {5, 5};
    TextScreen screen = blanker::open_text_screen(true);
    blanker::close_text_screen(screen);
    EXPECT_EQ(row_text(25), "row25");
    EXPECT_TRUE(machine().video.log.empty());
}

class RedirectedOutput : public TextScreenTest {
protected:
    // The redirection comes before opening, and the screen is opened with false to send printed
    // text to standard output. Clearing still acts on the display.
    TextScreen open_redirected() {
        platform::sim::redirect_standard_output();
        TextScreen screen = blanker::open_text_screen(false);
        blanker::clear_screen(screen);
        return screen;
    }
    static const std::string& output() { return machine().console.redirected_output; }
};

TEST_F(RedirectedOutput, PrintedTextGoesToStandardOutputWithCrLf) {
    TextScreen screen = open_redirected();
    blanker::print_line(screen, "What is the message to display?");
    blanker::print_line(screen, "");
    blanker::put_char(screen, 'a');
    blanker::put_char(screen, 13);
    blanker::line_end(screen);
    // The empty text gives a bare line end. The carriage return after 'a' becomes a full CR LF,
    // and line_end adds one more.
    EXPECT_EQ(output(), "What is the message to display?\r\n\r\na\r\n\r\n");
    EXPECT_EQ(platform::sim::screen_text(), std::string(24, '\n')) << "the screen stays blank";
}

TEST_F(RedirectedOutput, ClearingColoursAndPlacingStillActOnTheScreen) {
    TextScreen screen = open_redirected();
    blanker::set_colours(screen, 3, 0);
    blanker::place_cursor(screen, 4, 7);
    // On the screen, 75 letters from column 7 would end at 81 and need a fresh row. The output is
    // still at its own column 1, so no line end comes before them.
    blanker::print_line(screen, letters(75));
    EXPECT_EQ(display_cursor(), (Place{4, 7}));
    // New colours do not repaint existing cells; the old attribute 7 stays until the next
    // clearing.
    EXPECT_EQ(cell_attribute(0, 0), 7);
    blanker::clear_screen(screen);
    EXPECT_EQ(cell_attribute(0, 0), 3);
    EXPECT_EQ(output(), letters(75) + "\r\n") << "the output's own column decides the fit";
}

// Characters sent one at a time count towards the output's column as well. After 75 of them the
// next column is 76, and 76 + 8 - 1 = 83 is past 80, so the time starts on a new line.
TEST_F(RedirectedOutput, AnItemThatDoesNotFitTheOutputLineStartsANewOne) {
    TextScreen screen = open_redirected();
    for (int index = 0; index < 75; ++index) {
        blanker::put_char(screen, 'x');
    }
    blanker::print_line(screen, "12:00:00");
    EXPECT_EQ(output(), std::string(75, 'x') + "\r\n12:00:00\r\n");
}

}  // namespace
