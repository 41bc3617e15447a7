// The real blanker in a real terminal: tmux runs it in a detached 80x25 session on a server of
// the test's own, types at it and reads the screen back, colours included.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/terminal_capture.h"
#include "support/tmux.h"

namespace {

using test_support::is_clock_text;
using test_support::PaneCell;
using test_support::TmuxCursor;
using test_support::wait_until;

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;

// The failure report's line with a place of the right form: two groups of four uppercase
// hexadecimal digits.
bool shows_report(const std::string& screen, const std::string& message) {
    const std::string start = "\n" + message + " in module FOSMIRTE at address ";
    const std::size_t at = screen.find(start);
    if (at == std::string::npos || screen.size() < at + start.size() + 10) {
        return false;
    }
    const std::string place = screen.substr(at + start.size(), 10);
    for (std::size_t i = 0; i < 9; ++i) {
        const char c = place[i];
        const bool hexadecimal = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i == 4 ? c != ':' : !hexadecimal) {
            return false;
        }
    }
    return place[9] == '\n';
}

// The rows joined as one text, so that a line the terminal wrapped reads as written.
std::string unwrapped(const std::vector<std::string>& rows) {
    std::string joined;
    for (const std::string& row : rows) {
        joined += row;
    }
    return joined;
}

// The colours of a cell (row and column from 1) in a capture with its escapes; the terminal's
// defaults where the capture has no cell.
struct CellColours {
    int foreground = 39;
    int background = 49;

    friend bool operator==(const CellColours&, const CellColours&) = default;
};

std::ostream& operator<<(std::ostream& out, const CellColours& colours) {
    return out << "{" << colours.foreground << ", " << colours.background << "}";
}

CellColours colours_at(const std::string& capture, int row, int column) {
    const std::vector<std::vector<PaneCell>> cells = test_support::parse_coloured_capture(capture);
    const auto row_index = static_cast<std::size_t>(row - 1);
    const auto column_index = static_cast<std::size_t>(column - 1);
    if (row_index >= cells.size() || column_index >= cells[row_index].size()) {
        return {};
    }
    const PaneCell& cell = cells[row_index][column_index];
    return {cell.foreground, cell.background};
}

const CellColours cyan_on_black{36, 40};

// The blanker in a pane of its own, run from a small script that records the terminal modes
// before and after it.
class BlankerTerminal : public testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::string> command{
            "/bin/sh", "-c", "stty -a > before; \"$@\"; status=$?; stty -a > after; exit $status", "sh",
            FOSMIRTE_PATH};
        pane_.emplace(test_support::TerminalSize{screen_columns, screen_rows}, command, scratch_.path());
        ASSERT_EQ(pane_->started().exit_code, 0) << pane_->started().output;
    }

    // The screen's rows, 1 to 25, trailing blanks dropped.
    std::vector<std::string> rows() {
        std::vector<std::string> result = pane_->rows();
        result.insert(result.begin(), "");  // row 0 is not a screen row
        result.resize(screen_rows + 1);
        return result;
    }

    // The whole screen with its colours as SGR escapes.
    std::string coloured_screen() { return pane_->coloured_text(); }

    std::string screen() {
        const std::vector<std::string> shown = rows();
        std::string joined;
        for (int row = 1; row <= screen_rows; ++row) {
            joined += shown[static_cast<std::size_t>(row)] + "\n";
        }
        return joined;
    }

    void type(const std::string& text) { ASSERT_TRUE(pane_->type(text)); }
    void press(const std::string& key) { ASSERT_TRUE(pane_->press(key)); }

    // The text at a place of the screen, as many characters as the expected text has.
    bool shows_at(int row, int column, const std::string& text) {
        return test_support::shows_at(rows(), row, column, text);
    }

    // A clock text "hh:mm:ss" at a place of the screen.
    bool shows_clock_at(int row, int column) { return test_support::shows_clock_at(rows(), row, column); }

    bool ended() { return pane_->exit_status().has_value(); }

    void expect_terminal_in_order() { test_support::expect_terminal_put_back(*pane_, scratch_.path()); }

    void start_message(const std::string& message) {
        ASSERT_TRUE(wait_until([&] { return shows_at(1, 1, "What is the message to display?"); })) << screen();
        type(message);
        ASSERT_TRUE(wait_until([&] { return shows_at(3, 1, message.substr(0, screen_columns)); })) << screen();
        press("Enter");
    }

    test_support::TemporaryDirectory scratch_;
    std::optional<test_support::TmuxPane> pane_;
};

TEST_F(BlankerTerminal, PromptAsksForMessageWithCursorOnRowThree) {
    ASSERT_TRUE(wait_until([&] { return shows_at(1, 1, "What is the message to display?"); })) << screen();
    ASSERT_TRUE(wait_until([&] { return pane_->cursor() == TmuxCursor{0, 2, true}; })) << pane_->cursor();
    const std::vector<std::string> shown = rows();
    EXPECT_EQ(shown[1], "What is the message to display?");
    for (int row = 2; row <= screen_rows; ++row) {
        EXPECT_EQ(shown[static_cast<std::size_t>(row)], "") << "row " << row;
    }
    press("q");
    press("Enter");
    press("q");
    expect_terminal_in_order();
}

TEST_F(BlankerTerminal, ShowsMessageAndClockInCyanOnBlackThenQEndsOnClearScreen) {
    start_message("Hello, you");
    // The first cycle: the message where it starts, the clock at the first drawn place.
    ASSERT_TRUE(wait_until([&] { return shows_at(4, 7, "Hello, you") && shows_clock_at(15, 38); })) << screen();
    const std::vector<std::string> shown = rows();
    EXPECT_EQ(shown[4], "      Hello, you");
    EXPECT_EQ(shown[15].substr(0, 37), std::string(37, ' '));
    EXPECT_TRUE(shown[15].size() == 45 && is_clock_text(shown[15].substr(37))) << shown[15];
    for (int row = 1; row <= screen_rows; ++row) {
        if (row != 4 && row != 15) {
            EXPECT_EQ(shown[static_cast<std::size_t>(row)], "") << "row " << row;
        }
    }
    const std::string coloured = coloured_screen();
    EXPECT_EQ(colours_at(coloured, 4, 7), cyan_on_black) << coloured;
    EXPECT_EQ(colours_at(coloured, 4, 16), cyan_on_black) << coloured;
    EXPECT_EQ(colours_at(coloured, 15, 38), cyan_on_black) << coloured;
    EXPECT_FALSE(pane_->cursor().visible) << "no cursor shows during the display cycles";

    press("q");
    expect_terminal_in_order();
    EXPECT_EQ(screen(), std::string(screen_rows, '\n')) << "q clears the screen";
}

TEST_F(BlankerTerminal, CapitalQAlsoEnds) {
    start_message("");
    ASSERT_TRUE(wait_until([&] { return shows_clock_at(15, 43); })) << screen();
    press("x");
    press("Q");
    expect_terminal_in_order();
    EXPECT_EQ(screen(), std::string(screen_rows, '\n'));
}

TEST_F(BlankerTerminal, MessageOf81BytesEndsWithReportAndReturnPrompt) {
    const std::string message(81, 'm');
    start_message(message);
    ASSERT_TRUE(wait_until([&] { return screen().find("Hit any key to return to system") != std::string::npos; }))
        << screen();
    const std::string shown = screen();
    EXPECT_TRUE(shows_report(shown, "Illegal function call")) << shown;
    // The message was shown once, from row 5, column 1, before the clock's place failed.
    EXPECT_EQ(rows()[5], std::string(80, 'm'));
    EXPECT_EQ(rows()[6].substr(0, 1), "m");
    EXPECT_FALSE(ended()) << "the return prompt waits for a key";
    press("x");
    expect_terminal_in_order();
    // Once the terminal is back, the host's note below the report says what does not fit.
    EXPECT_TRUE(wait_until([&] {
        const std::string shown = unwrapped(pane_->rows(test_support::RowEnds::Kept));
        return shown.find("fosmirte: Illegal function call while placing the clock at row ") !=
                   std::string::npos &&
               shown.find("; the message has 81 characters and 80 fit on a row; the terminal is 80 x 25") !=
                   std::string::npos;
    })) << screen();
}

// A terminal smaller than the blanker's screen: the report, then the host's note with the
// terminal's size and what the blanker needs.
TEST(BlankerSmallTerminal, EndsWithReportAndANoteOfTheSizeNeeded) {
    test_support::TemporaryDirectory scratch;
    test_support::TmuxPane pane({40, 15}, {FOSMIRTE_PATH}, scratch.path());
    ASSERT_EQ(pane.started().exit_code, 0) << pane.started().output;
    ASSERT_TRUE(pane.wait_for_text("What is the message to display?")) << pane.text();
    ASSERT_TRUE(pane.type("Hello"));
    ASSERT_TRUE(pane.press("Enter"));
    ASSERT_TRUE(pane.wait_for_text("Hit any key to return to system")) << pane.text();
    EXPECT_NE(unwrapped(pane.rows()).find("Illegal function call in module FOSMIRTE at address "),
              std::string::npos)
        << pane.text();
    ASSERT_TRUE(pane.press("x"));
    ASSERT_TRUE(pane.wait_for_exit()) << pane.text();
    EXPECT_EQ(pane.exit_status(), 0);
    EXPECT_TRUE(wait_until([&] {
        return unwrapped(pane.rows(test_support::RowEnds::Kept))
                   .find("; the screen must be at least 80 columns by 20 rows; the terminal is 40 x 15") !=
               std::string::npos;
    })) << pane.text();
}

}  // namespace
