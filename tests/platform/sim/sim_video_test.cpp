/*
 * Checks the simulated text screen by driving it through the platform's video calls and the
 * teletype routine, then reading characters and attributes back from its cells. Cursor, cells,
 * bell count and log live in the shared machine record, so the fixture resets it first and each
 * test starts on a blank screen in mode 3.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/sim/machine.h"
#include "platform/sim/video_control.h"
#include "platform/video.h"

namespace {

using platform::sim::cell_attribute;
using platform::sim::cell_text;
using platform::sim::machine;
using platform::sim::teletype;

class SimVideoTest : public ::testing::Test {
protected:
    void SetUp() override { platform::sim::reset(); }

    static void type(const std::string& text) {
        for (char byte : text) {
            teletype(static_cast<std::uint8_t>(byte));
        }
    }
};

TEST_F(SimVideoTest, StartsAsTheEightyByTwentyFiveColourTextScreen) {
    platform::VideoState state = platform::video_state();
    EXPECT_EQ(state.mode, 3);
    EXPECT_TRUE(state.text_mode);
    EXPECT_EQ(state.columns, 80);
    EXPECT_EQ(state.rows, 25);
    EXPECT_EQ(state.kind, platform::DisplayKind::vga);
    EXPECT_EQ(platform::text_memory().size(), 80U * 25U * 2U);
    EXPECT_EQ(platform::get_cursor_shape().start, 6);
    EXPECT_EQ(platform::get_cursor_shape().end, 7);
}

TEST_F(SimVideoTest, TeletypeKeepsTheCellsAttributeAndWrapsAtTheLastColumn) {
    // Teletype is given no attribute, so the 1Eh found later must come from these cells. Starting
    // at column 78, a and b fill the row and c lands at row 1, column 0.
    platform::sim::write_cells(0, 78, "..", 0x1E);
    platform::set_cursor_place({0, 78});
    type("abc");
    EXPECT_EQ(cell_text(0, 78, 2), "ab");
    EXPECT_EQ(cell_attribute(0, 79), 0x1E);
    EXPECT_EQ(cell_text(1, 0, 1), "c");
    EXPECT_EQ(platform::get_cursor_place().row, 1);
    EXPECT_EQ(platform::get_cursor_place().column, 1);
}

TEST_F(SimVideoTest, TeletypeLineFeedOnTheLastRowScrollsTheWholeScreen) {
    platform::sim::write_cells(0, 0, "top", 0x07);
    platform::sim::write_cells(24, 0, "bottom", 0x07);
    platform::set_cursor_place({24, 6});
    // The carriage return goes to column 0 and the line feed scrolls, lifting "bottom" to row 23.
    // After "next" two backspaces reach column 2, where X replaces x; the bell byte changes no
    // cell.
    type("\r\nnext\b\bX\a");
    EXPECT_EQ(cell_text(23, 0, 6), "bottom");
    EXPECT_EQ(cell_text(24, 0, 4), "neXt") << "a backspace moves back without erasing";
    EXPECT_EQ(cell_text(0, 0, 3), "   ");
    EXPECT_EQ(machine().video.bells, 1U);
}

TEST_F(SimVideoTest, ScrollWindowMovesOnlyTheWindow) {
    for (int row = 0; row < 4; ++row) {
        platform::sim::write_cells(row, 0, std::string(4, static_cast<char>('0' + row)), 0x07);
    }
    // The arguments are top 0, left 1, bottom 2, right 2, one line and the fill attribute. Columns
    // 1 and 2 take the digits of the row below, and row 2 gets blanks there.
    platform::scroll_window_up(0, 1, 2, 2, 1, 0x30);
    EXPECT_EQ(cell_text(0, 0, 4), "0110");
    EXPECT_EQ(cell_text(1, 0, 4), "1221");
    EXPECT_EQ(cell_text(2, 0, 4), "2  2");
    EXPECT_EQ(cell_attribute(2, 1), 0x30);
    EXPECT_EQ(cell_text(3, 0, 4), "3333");
    // A count of 0 blanks the whole window instead of moving it.
    platform::scroll_window_up(0, 0, 3, 3, 0, 0x07);
    EXPECT_EQ(cell_text(0, 0, 4), "    ");
    EXPECT_EQ(cell_text(3, 0, 4), "    ");
}

TEST_F(SimVideoTest, SettingAModeClearsTheScreenAndTakesItsSize) {
    platform::sim::write_cells(3, 3, "old", 0x4F);
    platform::set_cursor_place({3, 3});
    platform::set_video_mode(1);
    EXPECT_EQ(platform::video_state().columns, 40);
    EXPECT_EQ(cell_text(3, 3, 3), "   ");
    EXPECT_EQ(platform::get_cursor_place().row, 0);
    EXPECT_EQ(machine().video.log.back(), "mode 1");
}

}  // namespace
