#include "platform/host/terminal_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::host::CursorLook;
using platform::host::render_picture;
using platform::host::ScreenPicture;
using platform::host::TerminalCapabilities;
using platform::host::TerminalSize;

// A terminal whose capabilities spell themselves out, so that the byte stream reads as a list
// of what the renderer asked for.
TerminalCapabilities readable_terminal(int colours = 16) {
    TerminalCapabilities capabilities;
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
    capabilities.colours = colours;
    capabilities.auto_margin = true;
    capabilities.eat_newline_glitch = true;
    return capabilities;
}

// A picture of blank cells in light grey on black with a hidden cursor.
ScreenPicture blank_picture(int columns, int rows) {
    ScreenPicture picture{columns, rows, {}, {}, CursorLook::hidden};
    for (int cell = 0; cell < columns * rows; ++cell) {
        picture.cells.push_back(' ');
        picture.cells.push_back(0x07);
    }
    return picture;
}

void put(ScreenPicture& picture, int row, int column, const std::string& text,
         std::uint8_t attribute = 0x07) {
    for (char character : text) {
        const std::size_t offset = 2 * (static_cast<std::size_t>(row) * picture.columns + column);
        picture.cells[offset] = static_cast<std::uint8_t>(character);
        picture.cells[offset + 1] = attribute;
        ++column;
    }
}

constexpr TerminalSize eighty_by_25{80, 25};

TEST(TerminalRenderer, UnchangedPictureSendsNothing) {
    ScreenPicture picture = blank_picture(80, 25);
    put(picture, 3, 5, "same");
    EXPECT_EQ(render_picture(picture, picture, readable_terminal(), eighty_by_25, 0), "");
}

TEST(TerminalRenderer, UnknownTerminalIsClearedAndDrawnWhole) {
    ScreenPicture wanted = blank_picture(2, 2);
    put(wanted, 1, 0, "ab", 0x1E);
    const std::string bytes =
        render_picture(ScreenPicture{}, wanted, readable_terminal(), TerminalSize{2, 2}, 0);
    EXPECT_EQ(bytes, "[hide][0][clear]<0,0>[0][f7][b0]  <1,0>[0][f11][b4]ab");
}

TEST(TerminalRenderer, OnlyChangedCellsAreSentAndARunNeedsOneCursorMove) {
    const ScreenPicture shown = blank_picture(80, 25);
    ScreenPicture wanted = shown;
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
    EXPECT_EQ(render_picture(shown, wanted, readable_terminal(), eighty_by_25, 0),
              "<0,0>[0][f0][b7]a");
}

struct PenCase {
    std::uint8_t attribute;
    int colours;
    std::string pen;
};

class TerminalRendererPen : public ::testing::TestWithParam<PenCase> {};

TEST_P(TerminalRendererPen, ShowsThePcColoursInTheTerminalsOrder) {
    ScreenPicture shown = blank_picture(80, 25);
    ScreenPicture wanted = shown;
    put(wanted, 0, 0, "x", GetParam().attribute);
    EXPECT_EQ(render_picture(shown, wanted, readable_terminal(GetParam().colours), eighty_by_25, 0),
              "<0,0>" + GetParam().pen + "x");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalRendererPen,
    ::testing::Values(PenCase{0x07, 16, "[0][f7][b0]"},          // light grey on black
                      PenCase{0x03, 16, "[0][f6][b0]"},          // cyan
                      PenCase{0x01, 16, "[0][f4][b0]"},          // blue
                      PenCase{0x06, 16, "[0][f3][b0]"},          // brown
                      PenCase{0x14, 16, "[0][f1][b4]"},          // red on blue
                      PenCase{0x0E, 16, "[0][f11][b0]"},         // yellow through colour 11
                      PenCase{0x0E, 8, "[0][bold][f3][b0]"},     // yellow through bold
                      PenCase{0x8C, 16, "[0][blink][f9][b0]"},   // blinking light red
                      PenCase{0x5F, 256, "[0][f15][b5]"},        // white on magenta
                      PenCase{0x0F, 0, "[0][bold]"}));           // a terminal without colours

TEST(TerminalRenderer, GlyphsAreTheCodePagesInUtf8) {
    ScreenPicture shown = blank_picture(80, 25);
    ScreenPicture wanted = shown;
    put(wanted, 0, 0, std::string{'\x00', '\x01', '\x0D', '\x7F', '\xB0', '\xC9', '\xE1', '\xFF'});
    EXPECT_EQ(render_picture(shown, wanted, readable_terminal(), eighty_by_25, 0),
              "<0,0>[0][f7][b0] \u263A\u266A\u2302\u2591\u2554\u00DF\u00A0");
}

TEST(TerminalRenderer, WhatDoesNotFitASmallerTerminalIsCutOff) {
    const ScreenPicture shown = blank_picture(80, 25);
    ScreenPicture wanted = shown;
    put(wanted, 0, 8, "abcd");
    put(wanted, 12, 0, "gone");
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
    scrolling.eat_newline_glitch = false;
    EXPECT_EQ(render_picture(shown, wanted, scrolling, TerminalSize{4, 2}, 0), "<1,2>[0][f7][b0]y");
    EXPECT_EQ(render_picture(shown, wanted, readable_terminal(), TerminalSize{4, 2}, 0),
              "<1,2>[0][f7][b0]yz");
}

TEST(TerminalRenderer, WritingTheLastColumnPlacesTheCursorAgain) {
    const ScreenPicture shown = blank_picture(4, 2);
    ScreenPicture wanted = shown;
    put(wanted, 0, 3, "a");
    put(wanted, 1, 0, "b");
    EXPECT_EQ(render_picture(shown, wanted, readable_terminal(), TerminalSize{4, 2}, 0),
              "<0,3>[0][f7][b0]a<1,0>b");
}

struct LookCase {
    const char* name;
    CursorLook from;
    CursorLook to;
    bool has_style;
    std::string bytes;
};

class TerminalRendererCursor : public ::testing::TestWithParam<LookCase> {};

TEST_P(TerminalRendererCursor, ShowsTheCursorOnlyAsThePictureAsks) {
    const LookCase& row = GetParam();
    ScreenPicture shown = blank_picture(80, 25);
    shown.cursor_look = row.from;
    ScreenPicture wanted = shown;
    wanted.cursor = {2, 7};
    wanted.cursor_look = row.to;
    TerminalCapabilities capabilities = readable_terminal();
    if (!row.has_style) {
        capabilities.cursor_style.clear();
        capabilities.reset_cursor_style.clear();
    }
    EXPECT_EQ(render_picture(shown, wanted, capabilities, eighty_by_25, 0), row.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalRendererCursor,
    ::testing::Values(
        LookCase{"HiddenStaysHidden", CursorLook::hidden, CursorLook::hidden, true, ""},
        LookCase{"Underline", CursorLook::hidden, CursorLook::underline, true, "<2,7>[style3][show]"},
        LookCase{"Block", CursorLook::underline, CursorLook::block, true, "<2,7>[style1][show]"},
        LookCase{"BackToUsual", CursorLook::block, CursorLook::usual, true, "<2,7>[unstyle][show]"},
        LookCase{"Hide", CursorLook::underline, CursorLook::hidden, true, "[hide]"},
        LookCase{"MovedOnly", CursorLook::underline, CursorLook::underline, true, "<2,7>"},
        LookCase{"BlockWithoutStyles", CursorLook::hidden, CursorLook::block, false, "<2,7>[show]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalRenderer, BellsSoundAfterTheCells) {
    const ScreenPicture shown = blank_picture(80, 25);
    EXPECT_EQ(render_picture(shown, shown, readable_terminal(), eighty_by_25, 2), "[bel][bel]");
}

TEST(TerminalRenderer, ScrollAwayPushesEveryRowIntoTheHistory) {
    EXPECT_EQ(platform::host::scroll_away(readable_terminal(), TerminalSize{10, 3}),
              "<2,0>[ind][ind][ind]");
}

TEST(TerminalRenderer, HandBackResetsColoursAndShowsTheUsualCursorAtThePlace) {
    ScreenPicture shown = blank_picture(80, 25);
    shown.cursor_look = CursorLook::block;
    EXPECT_EQ(platform::host::hand_back(shown, readable_terminal(), {5, 0}, eighty_by_25),
              "[0]<5,0>[unstyle][show]");
    shown.cursor_look = CursorLook::hidden;
    EXPECT_EQ(platform::host::hand_back(shown, readable_terminal(), {30, 90}, eighty_by_25),
              "[0]<24,79>[show]");
}

}  // namespace
