// The real Windows blanker under wine in a real terminal: wine's console draws the screen buffer
// on the tmux pane. Wine draws the console's black background as the terminal's own default
// background, so the display shows cyan on the default background here, where the Linux host
// sends black (blanker_terminal_test.cpp holds the rest of the terminal's rows).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/terminal_capture.h"
#include "support/tmux.h"

namespace {

using test_support::PaneCell;
using test_support::wait_until;

constexpr int cyan = 36;
constexpr int black = 40;
constexpr int default_background = 49;

bool shows(const std::vector<std::string>& rows, int row, int column, const std::string& text) {
    return test_support::shows_at(rows, row, column, text);
}

// The rows of the pane, counted from 1.
std::vector<std::string> rows_of(test_support::TmuxPane& pane) {
    std::vector<std::string> rows = pane.rows();
    rows.insert(rows.begin(), "");
    rows.resize(26);
    return rows;
}

// Types the message and Enter, then waits for the display cycle to show it.
void reach_display(test_support::TmuxPane& pane, const std::string& message) {
    ASSERT_TRUE(wait_until([&] { return shows(rows_of(pane), 1, 1, "What is the message to display?"); }));
    ASSERT_TRUE(pane.type(message));
    ASSERT_TRUE(wait_until([&] { return shows(rows_of(pane), 3, 1, message); }));
    ASSERT_TRUE(pane.press("Enter"));
    ASSERT_TRUE(wait_until([&] {
        const std::string screen = pane.text();
        return screen.find(message) != std::string::npos &&
               screen.find("What is the message") == std::string::npos;
    }));
}

// A flood of keys during the display: the type-ahead holds 15 keys, the rest are dropped, and q
// ends the blanker soon after the flood, not once every flooded key has been read one display
// step at a time (64 Ki keys kept it running for minutes). Wine's console sends a terminal no
// bell, so the one beep of the run cannot be counted here.
TEST(WindowsConsole, FloodOfKeysIsDroppedAndQStillEnds) {
    using namespace std::chrono_literals;
    test_support::TemporaryDirectory scratch;
    test_support::TmuxPane pane({80, 25}, {FOSMIRTE_PATH}, scratch.path());
    ASSERT_EQ(pane.started().exit_code, 0) << pane.started().output;
    ASSERT_NO_FATAL_FAILURE(reach_display(pane, "flooded"));
    const std::string chunk(4096, 'x');
    for (int round = 0; round < 16; ++round) {  // 64 Ki keys
        ASSERT_TRUE(pane.type(chunk));
    }
    // A q typed while the flood is still being read finds the buffer full, as on the PC; the
    // user presses it again.
    bool ended = false;
    for (int press = 0; press < 100 && !ended; ++press) {
        ASSERT_TRUE(pane.type("q"));
        std::this_thread::sleep_for(300ms);
        ended = pane.exit_status().has_value();
    }
    ASSERT_TRUE(ended) << "q ends the blanker within 30 seconds of the flood";
    EXPECT_EQ(*pane.exit_status(), 0);
}

TEST(WindowsConsole, ShowsMessageAndClockInCyanThenQEndsTheProgram) {
    test_support::TemporaryDirectory scratch;
    test_support::TmuxPane pane({80, 25}, {FOSMIRTE_PATH}, scratch.path());
    ASSERT_EQ(pane.started().exit_code, 0) << pane.started().output;
    ASSERT_TRUE(wait_until([&] { return shows(rows_of(pane), 1, 1, "What is the message to display?"); }));
    ASSERT_TRUE(pane.type("Hello, you"));
    ASSERT_TRUE(wait_until([&] { return shows(rows_of(pane), 3, 1, "Hello, you"); }));
    ASSERT_TRUE(pane.press("Enter"));
    ASSERT_TRUE(wait_until([&] {
        return shows(rows_of(pane), 4, 7, "Hello, you") && test_support::shows_clock_at(rows_of(pane), 15, 38);
    }));
    const std::vector<std::vector<PaneCell>> cells = test_support::parse_coloured_capture(pane.coloured_text());
    for (const auto& [row, column] : {std::pair{4, 7}, std::pair{4, 16}, std::pair{15, 38}}) {
        ASSERT_LT(static_cast<std::size_t>(row - 1), cells.size());
        ASSERT_LT(static_cast<std::size_t>(column - 1), cells[static_cast<std::size_t>(row - 1)].size());
        const PaneCell& cell = cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
        EXPECT_EQ(cell.foreground, cyan) << "row " << row << ", column " << column;
        EXPECT_TRUE(cell.background == black || cell.background == default_background) << cell.background;
    }
    EXPECT_FALSE(pane.cursor().visible) << "no cursor shows during the display cycles";
    ASSERT_TRUE(pane.press("q"));
    ASSERT_TRUE(wait_until([&] { return pane.exit_status().has_value(); }));
    EXPECT_EQ(*pane.exit_status(), 0);
}

}  // namespace
