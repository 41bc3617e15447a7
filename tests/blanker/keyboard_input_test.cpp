/*
 * Checks the line editor, the line entry built on it and the single key poll by feeding scripted
 * keys to the simulated machine and reading back what they left there. Keys go in before the call
 * under test, either as already waiting or as arriving one at a time while the editor waits; the
 * result is then read from the returned text, the screen cells, the cursor and the machine's logs.
 * The simulated machine is global state, so the tests reset it before use, and beeps and cursor
 * shapes add up over several calls within one test. Tables of named rows cover the single keys,
 * and separate tests cover batching, wrapping, breaks and redirection.
 */
#include "blanker/keyboard_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "blanker/line_editor.h"
#include "blanker/text_screen.h"
#include "common/failure.h"
#include "platform/sim/console_control.h"
#include "platform/sim/keyboard_control.h"
#include "platform/sim/machine.h"
#include "platform/sim/video_control.h"
#include "support/expect_failure.h"
#include "support/sim_screen.h"

namespace {

using blanker::EditMode;
using blanker::EntryEnd;
using blanker::Keyboard;
using blanker::LineEditor;
using blanker::TextScreen;
using platform::KeyPress;
using platform::KeyService;
using platform::sim::character_key;
using platform::sim::machine;
using test_support::display_cursor;
using test_support::display_cursor_hidden;
using test_support::letters;
using test_support::Place;
using test_support::row_text;
namespace keys = platform::sim::keys;

// One step of a key script: a key, or characters typed one after another.
using Step = std::variant<KeyPress, std::string>;

// The keys the user types, each arriving only after the editor has dealt with the one before.
void type_later(const std::vector<Step>& script) {
    for (const Step& step : script) {
        if (const auto* key = std::get_if<KeyPress>(&step)) {
            platform::sim::push_later(*key);
        } else {
            // Step has just two alternatives, so a step that is not a key must be a string and
            // std::get cannot throw here.
            platform::sim::push_later(std::get<std::string>(step));
        }
    }
}

// Keys already waiting in the BIOS buffer when the editor asks, as when typed ahead.
void type_ahead(const std::vector<Step>& script) {
    for (const Step& step : script) {
        if (const auto* key = std::get_if<KeyPress>(&step)) {
            platform::sim::push_waiting(*key);
        } else {
            platform::sim::push_waiting(std::get<std::string>(step));
        }
    }
}

// Counts the BEL bytes in everything the console received since the last reset, so a test that
// runs the editor twice gets the sum of both runs.
int beeps() {
    const std::string& output = machine().console.output;
    return static_cast<int>(std::count(output.begin(), output.end(), '\a'));
}

// The cursor shapes the editor set, in order, as "start end".
std::vector<std::string> shapes_shown() {
    std::vector<std::string> shapes;
    for (const std::string& entry : machine().video.log) {
        if (entry.rfind("shape ", 0) == 0 && entry.rfind("shape 32", 0) != 0) {
            shapes.push_back(entry.substr(6));
        }
    }
    return shapes;
}

std::string repeated(char character, std::size_t count) { return std::string(count, character); }

// The blanker's entry: a cleared 80x25 colour screen with the cursor at row 3, column 1.
class KeyboardInputTest : public testing::Test {
protected:
    void SetUp() override {
        // The reset comes first, because the machine still holds the keys, logs and cells of the
        // test before.
        platform::sim::reset();
        open(true);
    }

    // A test may call this again to change the display or the output after SetUp; it replaces both
    // screen and keyboard. The keyboard opened here reads the console, so a test of redirected
    // input has to replace it afterwards.
    void open(bool output_is_console, int columns = 80, int rows = 25,
              platform::DisplayKind kind = platform::DisplayKind::vga) {
        // The display is set before the screen is opened on it, and the cursor is placed last, so
        // that the start place does not depend on where clearing leaves it.
        platform::sim::set_display(columns, rows, kind);
        screen = blanker::open_text_screen(output_is_console);
        blanker::clear_screen(screen);
        blanker::place_cursor(screen, 3, 1);
        keyboard = blanker::open_keyboard(true);
    }

    // Runs the editor over the script, ended by Enter.
    LineEditor edit(const std::vector<Step>& script) {
        // The whole script and its Enter are queued before the editor starts, since the call
        // returns only when the entry has ended. Each call runs a new editor from the screen's
        // present cursor; edit_more() is the way to go on with an earlier text.
        type_later(script);
        platform::sim::push_later(keys::enter);
        return blanker::run_line_editor(screen, keyboard);
    }

    // Goes on with an entry whose keys so far were those of edit(), as if Enter had not come.
    void edit_more(LineEditor& editor) { blanker::edit_line(editor, screen, keyboard); }

    // The blanker's own message entry unless told otherwise: no prompt, a line end after Enter.
    std::string read_line(std::string_view prompt = "", EntryEnd end = EntryEnd::line_end) {
        // The qualified name is needed: a plain read_line would find this member instead of the
        // function under test.
        return blanker::read_line(screen, keyboard, prompt, end);
    }

    // Rows and columns in here count from 1, while the simulator's cell functions count from 0:
    // row 3 of the screen is cell row 2.
    TextScreen screen;
    Keyboard keyboard;
};

// --- The line editor's keys -----------------------------------------------------------------

struct EditRow {
    // This becomes the test's name in googletest, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    // Leaves out the final Enter, which edit() adds.
    std::vector<Step> script;
    std::string text;
    // Offset into the text from 0 up to its length; the length itself means the cursor stands
    // behind the last character.
    std::size_t position;
    EditMode mode;
    int beeps;
};

// Lets googletest print a failing row by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const EditRow& row) { return out << row.name; }

const KeyPress ctrl_c = character_key(3);

// Tab fills with spaces up to the next multiple of 8: from 3 it stores five and stops at 8, from 8
// it stores eight. A text holds at most 255 characters, so Tab at 250, whose stop would be 256, is
// refused whole with one beep. Left ends insert mode, but typing, Backspace, Del and a beeping key
// keep it. In the grey key row two Lefts lead from 3 to 1, X goes in there giving "aXbc" with
// position 2, and Del then removes the b.
const EditRow edit_rows[] = {
    {"EnterOnEmptyLineGivesEmptyText", {}, "", 0, EditMode::overtype, 0},
    {"TypedCharactersAreStored", {std::string("abc")}, "abc", 3, EditMode::overtype, 0},
    {"BackspaceDeletesLeftOfCursor", {std::string("abc"), keys::backspace}, "ab", 2, EditMode::overtype, 0},
    {"BackspaceAtStartDeletesUnderCursor",
     {std::string("abc"), keys::home, keys::backspace},
     "bc",
     0,
     EditMode::overtype,
     0},
    {"BackspaceOnEmptyTextDoesNothing", {keys::backspace}, "", 0, EditMode::overtype, 0},
    {"RightAtEndStoresSpace", {std::string("ab"), keys::right}, "ab ", 3, EditMode::overtype, 0},
    {"CtrlBackslashIsRight", {std::string("ab"), keys::home, character_key(28)}, "ab", 1, EditMode::overtype, 0},
    {"LeftAtStartDoesNothing", {std::string("ab"), keys::home, keys::left}, "ab", 0, EditMode::overtype, 0},
    {"CtrlRightBracketIsLeft", {std::string("ab"), character_key(29)}, "ab", 1, EditMode::overtype, 0},
    {"TabAtThreeStoresFiveSpaces", {std::string("abc"), keys::tab}, "abc     ", 8, EditMode::overtype, 0},
    {"TabAtEightStoresEightSpaces",
     {std::string("abcdefgh"), keys::tab},
     "abcdefgh        ",
     16,
     EditMode::overtype,
     0},
    {"TabInOvertypeModeCoversText",
     {std::string("abcdef"), keys::home, keys::tab},
     "        ",
     8,
     EditMode::overtype,
     0},
    {"WordLeftInOneTwoStopsOnTwo", {std::string("one two"), keys::ctrl_left}, "one two", 4, EditMode::overtype, 0},
    {"CtrlBIsWordLeft",
     {std::string("one two"), character_key(2), character_key(2)},
     "one two",
     0,
     EditMode::overtype,
     0},
    {"WordRightInOneTwoStopsOnTwo",
     {std::string("one two"), keys::home, keys::ctrl_right},
     "one two",
     4,
     EditMode::overtype,
     0},
    {"CtrlFIsWordRightToTheEnd",
     {std::string("one two"), keys::home, character_key(6), character_key(6)},
     "one two",
     7,
     EditMode::overtype,
     0},
    {"WordLeftSkipsPunctuation",
     {std::string("ab, c.d"), keys::left, keys::ctrl_left},
     "ab, c.d",
     4,
     EditMode::overtype,
     0},
    {"HomeAndCtrlK", {std::string("abc"), character_key(11)}, "abc", 0, EditMode::overtype, 0},
    {"EndAndCtrlN", {std::string("abc"), keys::home, character_key(14)}, "abc", 3, EditMode::overtype, 0},
    {"CtrlEndCutsAtCursor",
     {std::string("abcdef"), keys::left, keys::left, keys::ctrl_end},
     "abcd",
     4,
     EditMode::overtype,
     0},
    {"CtrlECutsAtCursor", {std::string("abcdef"), keys::home, character_key(5)}, "", 0, EditMode::overtype, 0},
    {"EscEmptiesText", {std::string("abcde"), keys::escape}, "", 0, EditMode::overtype, 0},
    {"CtrlUEmptiesText", {std::string("abcde"), keys::left, character_key(21)}, "", 0, EditMode::overtype, 0},
    {"CtrlJChangesNothing", {std::string("ab"), character_key(10)}, "ab", 2, EditMode::overtype, 0},
    {"CtrlJSetsOvertype", {keys::insert, character_key(10)}, "", 0, EditMode::overtype, 0},
    {"OvertypeReplacesUnderCursor",
     {std::string("abc"), keys::home, std::string("X")},
     "Xbc",
     1,
     EditMode::overtype,
     0},
    {"InsertInsertsBeforeCursor",
     {std::string("abc"), keys::home, keys::insert, std::string("X")},
     "Xabc",
     1,
     EditMode::insert,
     0},
    {"InsThenLeftIsOvertypeAgain", {std::string("ab"), keys::insert, keys::left}, "ab", 1, EditMode::overtype, 0},
    {"InsThenBackspaceStaysInsert",
     {std::string("ab"), keys::insert, keys::backspace},
     "a",
     1,
     EditMode::insert,
     0},
    {"CtrlRTogglesMode", {character_key(18)}, "", 0, EditMode::insert, 0},
    {"InsTwiceIsOvertype", {keys::insert, keys::insert}, "", 0, EditMode::overtype, 0},
    {"DelDeletesUnderCursor", {std::string("abc"), keys::home, keys::del}, "bc", 0, EditMode::overtype, 0},
    {"DelAtEndDoesNothing", {std::string("abc"), keys::del}, "abc", 3, EditMode::overtype, 0},
    {"UpBeeps", {std::string("ab"), keys::up}, "ab", 2, EditMode::overtype, 1},
    {"DownBeeps", {keys::down}, "", 0, EditMode::overtype, 1},
    {"CtrlLBeeps", {character_key(12)}, "", 0, EditMode::overtype, 1},
    {"CtrlGBeeps", {character_key(7)}, "", 0, EditMode::overtype, 1},
    {"CtrlCaretAndCtrlUnderscoreBeep", {character_key(30), character_key(31)}, "", 0, EditMode::overtype, 2},
    {"CtrlHomeAndCtrlPgDnBeep", {keys::ctrl_home, keys::ctrl_page_down}, "", 0, EditMode::overtype, 2},
    {"OtherKnownExtendedKeysBeep",
     {keys::page_up, keys::alt_x, keys::shift_f1, keys::shift_tab, keys::alt_1, keys::ctrl_2},
     "",
     0,
     EditMode::overtype,
     6},
    {"BeepingKeyKeepsInsertMode", {keys::insert, keys::up}, "", 0, EditMode::insert, 1},
    {"FunctionKeysDoNothing", {keys::f1, keys::f10, keys::f11, keys::f12}, "", 0, EditMode::overtype, 0},
    {"UnknownExtendedKeyIsDroppedSilently", {std::string("a"), KeyPress{0, 0x93}}, "a", 1, EditMode::overtype, 0},
    {"Character253IsDropped",
     {std::string("a"), character_key(253), std::string("b")},
     "ab",
     2,
     EditMode::overtype,
     0},
    {"StoredControlCodesAndHighBytes",
     {std::string("\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a\x80\xfe\xff")},
     "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a\x80\xfe\xff",
     14,
     EditMode::overtype,
     0},
    {"GreyKeysOfEnhancedKeyboardAct",
     {std::string("abc"), keys::grey_left, keys::grey_left, keys::grey_insert, std::string("X"), keys::grey_del},
     "aXc",
     2,
     EditMode::insert,
     0},
    {"KeypadSlashIsTyped", {keys::keypad_slash}, "/", 1, EditMode::overtype, 0},
    {"TheTwoHundredFiftySixthCharacterBeeps", {letters(256)}, letters(255), 255, EditMode::overtype, 1},
    {"TabAtTwoHundredFiftyIsRefused", {letters(250), keys::tab}, letters(250), 250, EditMode::overtype, 1},
    {"RightAtTwoHundredFiftyFiveIsRefused", {letters(255), keys::right}, letters(255), 255, EditMode::overtype, 1},
    {"OvertypeAtFullTextStillReplaces",
     {letters(255), keys::home, std::string("Z")},
     "Z" + letters(255).substr(1),
     1,
     EditMode::overtype,
     0},
    {"InsertAtFullTextIsRefused",
     {letters(255), keys::home, keys::insert, std::string("Z")},
     letters(255),
     0,
     EditMode::insert,
     1},
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class LineEditorKeys : public KeyboardInputTest, public testing::WithParamInterface<EditRow> {};

// The cell check covers at most the 80 columns of row 3, and no cell at all when the text is
// empty. Wrapped text and the blanking after Esc therefore have tests of their own below.
TEST_P(LineEditorKeys, GiveTextPositionModeAndBeeps) {
    const EditRow& row = GetParam();
    const LineEditor editor = edit(row.script);
    EXPECT_EQ(editor.text, row.text);
    EXPECT_EQ(editor.position, row.position);
    EXPECT_EQ(editor.mode, row.mode);
    EXPECT_EQ(beeps(), row.beeps);
    // What the screen shows from the start place is the text.
    EXPECT_EQ(platform::sim::cell_text(2, 0, static_cast<int>(std::min<std::size_t>(row.text.size(), 80))),
              row.text.substr(0, 80));
}

INSTANTIATE_TEST_SUITE_P(LineEditor, LineEditorKeys, testing::ValuesIn(edit_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Batching of typed-ahead characters ------------------------------------------------------

TEST_F(KeyboardInputTest, RefusedBatchOfSixBeepsOnce) {
    // 250 and 6 make 256, one over the limit. The six keys are already waiting, so they are taken
    // as one batch and refused together, although five would have fitted. Typed one at a time they
    // would be judged singly, as in the row for the 256th character.
    LineEditor editor = edit({letters(250)});
    ASSERT_EQ(editor.text.size(), 250U);
    type_ahead({std::string("uvwxyz")});
    platform::sim::push_later(keys::enter);
    edit_more(editor);
    EXPECT_EQ(editor.text, letters(250));
    EXPECT_EQ(beeps(), 1);
}

TEST_F(KeyboardInputTest, BatchHoldsSixteenCharacters) {
    // Of twenty characters typed ahead after 240, the first batch of sixteen does not fit and
    // goes whole; the four after it do.
    LineEditor editor = edit({letters(240)});
    // 240 and 16 make 256, which is refused; 240 and 4 make 244, which fits. The digits pin the
    // batch size exactly: a batch of 15 would have fitted and left x's in the text, and one of 17
    // would have swallowed the 1 as well.
    type_ahead({repeated('x', 16) + "1234"});
    platform::sim::push_later(keys::enter);
    edit_more(editor);
    EXPECT_EQ(editor.text, letters(240) + "1234");
    EXPECT_EQ(beeps(), 1);
}

TEST_F(KeyboardInputTest, BatchIsStoredBeforeAnotherKeyActs) {
    // "ab" must be in the text before Left acts: Left then moves from 2 to 1 and c replaces the b.
    // If the letters were still held back, Left would find an empty text, do nothing, and the
    // result would be "abc".
    type_ahead({std::string("ab"), keys::left, std::string("c"), keys::enter});
    const LineEditor editor = blanker::run_line_editor(screen, keyboard);
    EXPECT_EQ(editor.text, "ac");
    EXPECT_EQ(editor.position, 2U);
}

TEST_F(KeyboardInputTest, BatchWaitingBehindADroppedKeyIsStored) {
    // The key behind the letters gives the editor nothing to act on, yet the letters taken before
    // it must be stored and shown rather than lost with it.
    type_ahead({std::string("ab"), KeyPress{0, 0x93}});
    platform::sim::push_later(keys::enter);
    const LineEditor editor = blanker::run_line_editor(screen, keyboard);
    EXPECT_EQ(editor.text, "ab");
    EXPECT_EQ(row_text(3), "ab");
}

TEST_F(KeyboardInputTest, RedrawStartsAtFirstChangedPosition) {
    LineEditor editor = edit({std::string("abcdef")});
    // Mark the cells of the text; a rewrite gives them back the screen's attribute.
    platform::sim::write_cells(2, 0, "abcdef", 0x1E);
    // Three Lefts go from 6 to 3, where X replaces the d. The marked attribute must survive in
    // columns 0 to 2 and be gone from 3 to 5: the rewrite runs from the change to the end of the
    // text, though e and f stayed the same.
    type_later({keys::left, keys::left, keys::left, std::string("X")});
    platform::sim::push_later(keys::enter);
    edit_more(editor);
    EXPECT_EQ(row_text(3), "abcXef");
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(platform::sim::cell_attribute(2, column), 0x1E) << column;
    }
    for (int column = 3; column < 6; ++column) {
        EXPECT_EQ(platform::sim::cell_attribute(2, column), 0x07) << column;
    }
}

// --- The display -----------------------------------------------------------------------------

TEST_F(KeyboardInputTest, EscBlanksTheTypedCells) {
    // The cells have to be looked at here, because an empty text alone does not tell whether the
    // five letters were wiped from the screen.
    edit({std::string("hello"), keys::escape});
    EXPECT_EQ(row_text(3), "");
}

TEST_F(KeyboardInputTest, BackspaceInsideTextShiftsTheRestAndBlanksTheLastCell) {
    // Home and two Rights put the cursor on c at position 2, and Backspace removes the b before
    // it.
    edit({std::string("abcdef"), keys::home, keys::right, keys::right, keys::backspace});
    EXPECT_EQ(row_text(3), "acdef");
    // Cell 5 held the f before the text became one shorter; without the extra blank the row would
    // read "acdeff".
    EXPECT_EQ(platform::sim::cell_text(2, 5, 1), " ");
}

TEST_F(KeyboardInputTest, TextWrapsIntoTheNextRow) {
    edit({letters(85)});
    EXPECT_EQ(row_text(3), letters(80));
    EXPECT_EQ(row_text(4), letters(85).substr(80));
}

TEST_F(KeyboardInputTest, LeftFromColumnOneGoesToLastColumnOfRowAbove) {
    // After 81 letters the cursor is in column 2 of row 4. The first Left goes to column 1 there,
    // and the second has to cross back to the end of row 3.
    edit({letters(81), keys::left, keys::left});
    EXPECT_EQ(display_cursor(), (Place{3, 80}));
}

TEST_F(KeyboardInputTest, CursorAtEndOfFullRowWaitsInItsLastColumn) {
    const LineEditor editor = edit({letters(80)});
    EXPECT_EQ(editor.position, 80U);
    EXPECT_EQ(row_text(4), "");
    EXPECT_EQ(screen.row, 3);
    // Column 81 on an 80-column screen is a wrap still pending: the row is full, but the cursor
    // goes down only when something more is written.
    EXPECT_EQ(screen.column, 81);
}

TEST_F(KeyboardInputTest, TextWrappingPastWindowBottomScrollsAndEditsStayInPlace) {
    // The window ends at row 24, as row 25 is kept for the label line. The last five letters
    // scroll the window by one, which moves the start of the text from row 24 to 23. The editor
    // must move its remembered start along with it, or Home and X would change the wrong row.
    blanker::place_cursor(screen, 24, 1);
    edit({letters(85), keys::home, std::string("X")});
    EXPECT_EQ(row_text(23), "X" + letters(80).substr(1));
    EXPECT_EQ(row_text(24), letters(85).substr(80));
    EXPECT_EQ(row_text(25), "");
}

TEST_F(KeyboardInputTest, CursorShowsOnlyWhileWaitingAsUnderlineOrBlock) {
    edit({std::string("a"), keys::insert});
    const std::vector<std::string> shapes = shapes_shown();
    // Each of the three keys arrives only when the editor waits, so there are three waits and
    // three shapes. The check stops the test on another count, since the lines below index the
    // vector.
    ASSERT_EQ(shapes.size(), 3U);
    EXPECT_EQ(shapes[0], "7 7");  // before "a", overtype
    EXPECT_EQ(shapes[1], "7 7");  // before Ins
    EXPECT_EQ(shapes[2], "4 7");  // before Enter, insert
    EXPECT_TRUE(display_cursor_hidden());
}

TEST_F(KeyboardInputTest, MonochromeCursorUsesLinesElevenToTwelveAndFourToTwelve) {
    open(true, 80, 25, platform::DisplayKind::monochrome);
    // Two waits, one before Ins in overtype mode and one before the added Enter in insert mode,
    // give the two shapes.
    edit({keys::insert});
    EXPECT_EQ(shapes_shown(), (std::vector<std::string>{"11 12", "4 12"}));
}

TEST_F(KeyboardInputTest, CursorStaysHiddenWhileTypedAheadKeysAreTaken) {
    // Enter is waiting as well, so the editor never has to wait and has no reason to show the
    // cursor.
    type_ahead({std::string("abc"), keys::enter});
    blanker::run_line_editor(screen, keyboard);
    EXPECT_TRUE(shapes_shown().empty());
}

TEST_F(KeyboardInputTest, CtrlTTogglesTheLabelLineAndItStays) {
    // The label line belongs to the screen and not to the editor, so it outlives the entry; the
    // same key in a second entry turns it off again and must blank row 25.
    edit({character_key(20)});
    EXPECT_TRUE(screen.label_line);
    EXPECT_EQ(row_text(25).substr(0, 9), "1       2");
    edit({character_key(20)});
    EXPECT_FALSE(screen.label_line);
    EXPECT_EQ(row_text(25), "");
}

// --- read_line -------------------------------------------------------------------------------

TEST_F(KeyboardInputTest, ReadLineEndsWithALineEnd) {
    type_later({std::string("hello"), keys::enter});
    EXPECT_EQ(read_line(), "hello");
    EXPECT_EQ(row_text(3), "hello");
    EXPECT_EQ(screen.row, 4);
    EXPECT_EQ(screen.column, 1);
}

TEST_F(KeyboardInputTest, ReadLineOfEmptyLineMovesToNextRow) {
    type_later({keys::enter});
    EXPECT_EQ(read_line(), "");
    EXPECT_EQ(screen.row, 4);
}

TEST_F(KeyboardInputTest, LineEndFollowsTheRowWhereEnterWasPressed) {
    // The 85 letters cover rows 3 and 4, but Home brings the cursor back to row 3. The line end
    // counts from there and goes to row 4, where the tail of the text stands; the entry still
    // returns all 85 letters.
    type_later({letters(85), keys::home, keys::enter});
    EXPECT_EQ(read_line(), letters(85));
    EXPECT_EQ(screen.row, 4);
    EXPECT_EQ(screen.column, 1);
}

TEST_F(KeyboardInputTest, EnterAtEndOfFullRowMakesOneLineEnd) {
    // The full row leaves the wrap pending at column 81. The line end must use it up: a wrap
    // followed by a line end would give row 5.
    type_later({letters(80), keys::enter});
    read_line();
    EXPECT_EQ(screen.row, 4);
    EXPECT_EQ(screen.column, 1);
}

TEST_F(KeyboardInputTest, OptionTwoKeepsTheCursorWhereEnterWasPressed) {
    // Left puts the cursor on the c, in column 3. The place of the cursor does not cut the entry,
    // so the whole "abc" comes back.
    type_later({std::string("abc"), keys::left, keys::enter});
    EXPECT_EQ(read_line("", EntryEnd::cursor_stays), "abc");
    EXPECT_EQ(screen.row, 3);
    EXPECT_EQ(screen.column, 3);
}

TEST_F(KeyboardInputTest, PromptIsPrintedAsGivenBeforeTheEntry) {
    type_later({std::string("abc"), keys::enter});
    // The prompt is printed without a question mark or space of its own, the entry starts right
    // behind it in column 5, and the result leaves it out.
    EXPECT_EQ(read_line("Name"), "abc");
    EXPECT_EQ(row_text(3), "Nameabc");
}

TEST_F(KeyboardInputTest, KeypadEnterEndsTheEntry) {
    type_later({std::string("ab"), keys::keypad_enter});
    EXPECT_EQ(read_line(), "ab");
}

struct BreakRow {
    const char* name;
    KeyPress key;
};

std::ostream& operator<<(std::ostream& out, const BreakRow& row) { return out << row.name; }

class LineEditorBreak : public KeyboardInputTest, public testing::WithParamInterface<BreakRow> {};

TEST_P(LineEditorBreak, MovesToEndDiscardsTypeAheadAndRaisesTheBreak) {
    // Home moves the cursor to the start, so its place behind the d, in column 5, can only come
    // from the break itself. What is printed next then does not cover the text.
    type_later({std::string("abcd"), keys::home, GetParam().key});
    bool broke = false;
    try {
        read_line();
    } catch (const common::BreakRequest&) {
        broke = true;
    }
    // Without the break the checks below would say nothing, so the test stops here.
    ASSERT_TRUE(broke);
    EXPECT_EQ(display_cursor(), (Place{3, 5}));
    const auto& calls = machine().calls;
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [](const auto& call) { return call.service == "discard_type_ahead"; }));
    EXPECT_TRUE(display_cursor_hidden());
}

INSTANTIATE_TEST_SUITE_P(LineEditor, LineEditorBreak,
                         testing::Values(BreakRow{"CtrlC", character_key(3)},
                                         BreakRow{"CtrlBreak", keys::ctrl_break}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyboardInputTest, BreakAfterFullRowPrintsOnTheNextRow) {
    // Behind 80 letters the end of the text is the pending column 81, which the break has to turn
    // into row 4, column 1.
    type_later({letters(80), keys::ctrl_break});
    EXPECT_THROW(read_line(), common::BreakRequest);
    EXPECT_EQ(display_cursor(), (Place{4, 1}));
}

TEST_F(KeyboardInputTest, BreakThrowsAwayKeysTypedAhead) {
    // The "cd" behind the Ctrl+C must not remain in the buffer, where a later prompt would take it
    // as its answer.
    type_ahead({std::string("ab"), ctrl_c, std::string("cd")});
    EXPECT_THROW(read_line(), common::BreakRequest);
    EXPECT_TRUE(machine().keyboard.waiting.empty());
}

// --- Redirected standard input and output ----------------------------------------------------

class RedirectedInputTest : public KeyboardInputTest {
protected:
    // Only the keyboard is opened anew, with the bytes already in place. The screen from SetUp
    // stays on the console, so the entry is still shown on the display.
    void redirect(std::string bytes) {
        platform::sim::redirect_standard_input(std::move(bytes));
        keyboard = blanker::open_keyboard(false);
    }
};

struct RedirectedRow {
    const char* name;
    // Holds its own carriage return, as no Enter is added here; bytes behind it are left unread by
    // the entry.
    std::string input;
    std::string text;  // what the entry gives and the screen shows
    int beeps;
};

std::ostream& operator<<(std::ostream& out, const RedirectedRow& row) { return out << row.name; }

// In the control byte row Esc drops "ab", 08h removes the d, x follows the c, and 07h beeps
// without being stored, which leaves "cx". Literals are split behind some hex escapes because a
// following b, c or d would be read as another hex digit. The one with a zero byte gives its
// length, or it would end at "a".
const RedirectedRow redirected_rows[] = {
    {"LineIsReadUpToTheCarriageReturn", "hello\r\nrest", "hello", 0},
    {"ByteZeroIsStoredAs254", std::string("a\0b\r", 4),
     "a\xfe"
     "b",
     0},
    {"ControlBytesActAsKeys",
     "ab\x1b"
     "cd\x08x\x07\r",
     "cx", 1},
    {"Byte253IsNotStored",
     "a\xfd"
     "b\r",
     "ab", 0},
};

class RedirectedInputRows : public RedirectedInputTest, public testing::WithParamInterface<RedirectedRow> {};

TEST_P(RedirectedInputRows, LineIsReadAndShownAsRead) {
    const RedirectedRow& row = GetParam();
    redirect(row.input);
    EXPECT_EQ(read_line(), row.text);
    EXPECT_EQ(row_text(3), row.text);
    EXPECT_EQ(screen.row, 4);
    EXPECT_EQ(beeps(), row.beeps);
}

INSTANTIATE_TEST_SUITE_P(RedirectedInput, RedirectedInputRows, testing::ValuesIn(redirected_rows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RedirectedInputTest, LineFeedBeforeTheTextDoesNothing) {
    // The line feed left over from the first line is the first byte the second entry reads. It
    // acts as Ctrl+J, which stores nothing, so files with CR LF line ends can be read line by
    // line.
    redirect("one\r\ntwo\r\n");
    EXPECT_EQ(read_line(), "one");
    EXPECT_EQ(read_line(), "two");
}

TEST_F(RedirectedInputTest, EndBeforeCarriageReturnIsInputPastEnd) {
    // An entry needs its carriage return: running out before it is a failure, while running out in
    // poll_key ends the program quietly.
    redirect("abc");
    EXPECT_FAILS_WITH(read_line(), common::failure::input_past_end);
}

TEST_F(RedirectedInputTest, CtrlCByteIsABreak) {
    redirect("ab\x03\r");
    EXPECT_THROW(read_line(), common::BreakRequest);
}

TEST_F(RedirectedInputTest, PollTakesOneByteEachAndEndsQuietlyAtTheEnd) {
    redirect(std::string("q\0\xfe", 3));
    EXPECT_EQ(blanker::poll_key(keyboard), "q");
    // Built with a count, since the literal "\0" converted to a string would be empty, which is
    // the result for no key.
    EXPECT_EQ(blanker::poll_key(keyboard), std::string(1, '\0'));
    // Byte FEh comes back as two bytes, a zero and the byte itself, so it has the same form as an
    // extended key. In an entry it is the zero byte that is changed, to 254.
    EXPECT_EQ(blanker::poll_key(keyboard), std::string("\0\xfe", 2));
    EXPECT_THROW(blanker::poll_key(keyboard), common::QuietEnd);
}

TEST_F(KeyboardInputTest, RedirectedOutputGetsTheTextAtEnterThenCrLf) {
    // Output is redirected before open(false) builds the screen for it; the keys still come from
    // the console. The file gets the prompt and the finished text only: the c that X replaced
    // never appears, and neither does the Left.
    platform::sim::redirect_standard_output();
    open(false);
    type_later({std::string("abc"), keys::left, std::string("X"), keys::enter});
    EXPECT_EQ(read_line("P:"), "abX");
    EXPECT_EQ(machine().console.redirected_output, "P:abX\r\n");
    EXPECT_EQ(row_text(3), "");
}

// --- poll_key --------------------------------------------------------------------------------

struct PollRow {
    const char* name;
    std::vector<KeyPress> waiting;
    // Empty when there is nothing to report, one byte for a character, or a zero followed by the
    // key's code for an extended key, so its length tells the kinds apart.
    std::string result;
    KeyService service;
};

std::ostream& operator<<(std::ostream& out, const PollRow& row) { return out << row.name; }

// The second byte of an extended key is written as the character with that code: ';' is 59 for F1
// and 'K' is 75 for Left. Ctrl+Break gives no text and does not use up the poll, which goes on to
// the x behind it. The lengths are given because the strings start with a zero byte.
const PollRow poll_rows[] = {
    {"NoKeyGivesEmptyText", {}, "", KeyService::enhanced},
    {"SmallQ", {character_key('q')}, "q", KeyService::enhanced},
    {"F1GivesZeroAnd59", {keys::f1}, std::string("\0;", 2), KeyService::enhanced},
    {"CtrlBreakGivesEmptyText", {keys::ctrl_break}, "", KeyService::enhanced},
    {"CtrlBreakIsSkippedForTheNextKey", {keys::ctrl_break, character_key('x')}, "x", KeyService::enhanced},
    {"CtrlCGivesByte3", {character_key(3)}, "\x03", KeyService::enhanced},
    {"EnterEscBackspaceTab", {keys::enter}, "\r", KeyService::enhanced},
    {"Esc", {keys::escape}, "\x1b", KeyService::enhanced},
    {"UnknownExtendedKeyGivesEmptyText", {KeyPress{0, 0x93}}, "", KeyService::enhanced},
    {"Character253GivesEmptyText", {character_key(253)}, "", KeyService::enhanced},
    {"GreyLeftOnEnhancedKeyboard", {keys::grey_left}, std::string("\0K", 2), KeyService::enhanced},
    {"F0IsGreyKeyOnEnhancedKeyboard", {KeyPress{0xF0, 0x48}}, std::string("\0H", 2), KeyService::enhanced},
    // The standard functions give the grey keys as the keypad's own; a code E0h typed on the
    // keypad stays a character.
    {"GreyLeftOnStandardKeyboard", {keys::grey_left}, std::string("\0K", 2), KeyService::standard},
    {"E0IsACharacterOnStandardKeyboard", {KeyPress{0xE0, 0}}, "\xe0", KeyService::standard},
    {"KeypadEnter", {keys::keypad_enter}, "\r", KeyService::enhanced},
    {"KeypadSlash", {keys::keypad_slash}, "/", KeyService::enhanced},
    {"AltX", {keys::alt_x}, std::string("\0-", 2), KeyService::enhanced},
    {"CtrlTwo", {keys::ctrl_2}, std::string("\0\x03", 2), KeyService::enhanced},
};

class PollKey : public KeyboardInputTest, public testing::WithParamInterface<PollRow> {};

TEST_P(PollKey, GivesTheKeysText) {
    const PollRow& row = GetParam();
    for (const KeyPress& key : row.waiting) {
        platform::sim::push_waiting(key);
    }
    // Built directly, so that the row picks the key service and not the machine's model and status
    // bytes.
    const Keyboard poll_keyboard{row.service, true};
    EXPECT_EQ(blanker::poll_key(poll_keyboard), row.result);
    // The key is gone from the buffer, whatever it gave.
    EXPECT_TRUE(machine().keyboard.waiting.empty());
}

INSTANTIATE_TEST_SUITE_P(KeyboardInput, PollKey, testing::ValuesIn(poll_rows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyboardInputTest, PollNeverWaitsForAKey) {
    // The key is set to arrive only after the first poll has looked, so an empty result shows that
    // the poll returned instead of waiting for it.
    platform::sim::push_later(character_key('q'));
    EXPECT_EQ(blanker::poll_key(keyboard), "");
    // The key typed after the poll looked is there for the next poll.
    EXPECT_EQ(blanker::poll_key(keyboard), "q");
}

TEST_F(KeyboardInputTest, PollTakesTypedAheadKeysOneAtATimeInOrder) {
    // Unlike the line editor, which gathers waiting characters into a batch, a poll takes one and
    // leaves the next in the buffer.
    type_ahead({std::string("aq")});
    EXPECT_EQ(blanker::poll_key(keyboard), "a");
    EXPECT_EQ(blanker::poll_key(keyboard), "q");
    EXPECT_EQ(blanker::poll_key(keyboard), "");
}

// --- The keyboard kind and texts_equal -------------------------------------------------------

struct KindRow {
    std::uint8_t model;
    std::uint8_t status;
    KeyService service;
};

std::ostream& operator<<(std::ostream& out, const KindRow& row) {
    // The bytes are widened to int, because a std::uint8_t would be printed as a character.
    return out << std::hex << int{row.model} << "/" << int{row.status};
}

class KeyboardKind : public testing::TestWithParam<KindRow> {};

// Status bit 10h counts only together with certain model bytes: FCh, F8h and FEh with it give the
// enhanced service, while FDh and FFh stay standard despite it. The status EFh has the other seven
// bits set and still gives standard, so they play no part.
TEST_P(KeyboardKind, FollowsModelByteAndEnhancedKeyboardBit) {
    // This fixture has no SetUp, so the reset is done here, before the two bytes are set, as it
    // would wipe them.
    platform::sim::reset();
    machine().keyboard.model_byte = GetParam().model;
    machine().keyboard.status_byte = GetParam().status;
    EXPECT_EQ(blanker::open_keyboard(true).service, GetParam().service);
}

INSTANTIATE_TEST_SUITE_P(
    KeyboardInput, KeyboardKind,
    testing::Values(KindRow{0xFC, 0x10, KeyService::enhanced}, KindRow{0xFC, 0x00, KeyService::standard},
                    KindRow{0xF8, 0x10, KeyService::enhanced}, KindRow{0xFE, 0x10, KeyService::enhanced},
                    KindRow{0xFE, 0xEF, KeyService::standard}, KindRow{0xFD, 0x10, KeyService::standard},
                    KindRow{0xFF, 0x10, KeyService::standard}));

struct EqualRow {
    std::string first;
    std::string second;
    bool equal;
};

// PrintToString quotes and escapes the texts, so zero bytes and trailing spaces can be seen in a
// failure.
void PrintTo(const EqualRow& row, std::ostream* out) {
    *out << testing::PrintToString(row.first) << " and " << testing::PrintToString(row.second);
}

class TextsEqual : public testing::TestWithParam<EqualRow> {};

TEST_P(TextsEqual, ComparesBytesAndLength) {
    EXPECT_EQ(blanker::texts_equal(GetParam().first, GetParam().second), GetParam().equal);
}

// The pair that differs only behind a zero byte would count as equal if the comparison stopped at
// the zero as C strings do; extended keys depend on that second byte. The trailing space row shows
// that no padding is ignored.
INSTANTIATE_TEST_SUITE_P(KeyboardInput, TextsEqual,
                         testing::Values(EqualRow{"q", "q", true}, EqualRow{"q", "Q", false},
                                         EqualRow{"q ", "q", false}, EqualRow{"", "q", false},
                                         EqualRow{"", "", true},
                                         EqualRow{std::string("\0q", 2), std::string("\0Q", 2), false},
                                         EqualRow{std::string("\0;", 2), std::string("\0;", 2), true}));

}  // namespace
