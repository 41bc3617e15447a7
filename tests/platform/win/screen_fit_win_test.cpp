// The screen as a console window of another size shows it: the screen's size stays what the
// program saw at its start, the cells that fit show, the rest is cut off, and the part of a
// larger window outside the screen is blank in the background of the screen's last cell.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "win_machine.h"

namespace {

using platform::win::fit_screen_cells;

// A screen of columns by rows whose cell at (row, column) holds 'A' + row and attribute
// 0x10 + column, the last cell's background blue on white (0x7x).
std::vector<std::uint8_t> numbered_screen(int columns, int rows) {
    std::vector<std::uint8_t> memory;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            memory.push_back(static_cast<std::uint8_t>('A' + row));
            memory.push_back(static_cast<std::uint8_t>(0x10 + column));
        }
    }
    memory.back() = 0x71;
    return memory;
}

struct FitCase {
    std::string name;
    COORD visible;
};

void PrintTo(const FitCase& row, std::ostream* out) {
    *out << row.name << ": a window of " << row.visible.X << " x " << row.visible.Y;
}

class ScreenFit : public testing::TestWithParam<FitCase> {};

TEST_P(ScreenFit, ShowsWhatFitsAndBlanksTheRest) {
    constexpr int columns = 8;
    constexpr int rows = 4;
    const std::vector<std::uint8_t> memory = numbered_screen(columns, rows);
    const COORD visible = GetParam().visible;
    const std::vector<CHAR_INFO> picture = fit_screen_cells(memory, columns, rows, visible);
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(visible.X) * visible.Y);
    for (int row = 0; row < visible.Y; ++row) {
        for (int column = 0; column < visible.X; ++column) {
            const CHAR_INFO& cell = picture[static_cast<std::size_t>(row) * visible.X + column];
            if (row < rows && column < columns) {
                const std::size_t at = 2 * (static_cast<std::size_t>(row) * columns + column);
                EXPECT_EQ(cell.Char.UnicodeChar, static_cast<wchar_t>(memory[at])) << row << "," << column;
                EXPECT_EQ(cell.Attributes, memory[at + 1]) << row << "," << column;
            } else {
                EXPECT_EQ(cell.Char.UnicodeChar, L' ') << row << "," << column;
                EXPECT_EQ(cell.Attributes, 0x70) << "the last cell's background, " << row << "," << column;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ScreenFit,
                         testing::Values(FitCase{"same", {8, 4}}, FitCase{"narrower", {5, 4}},
                                         FitCase{"shorter", {8, 2}}, FitCase{"smaller", {3, 1}},
                                         FitCase{"wider", {11, 4}}, FitCase{"taller", {8, 7}},
                                         FitCase{"larger", {12, 6}}, FitCase{"narrower_and_taller", {4, 6}},
                                         FitCase{"one_cell", {1, 1}}),
                         [](const testing::TestParamInfo<FitCase>& info) { return info.param.name; });

// The glyphs are code page 437's: a box corner shows as the console's box corner.
TEST(ScreenFit, CellsShowTheirCodePageGlyphs) {
    const std::vector<std::uint8_t> memory{0xC9, 0x07, 0x20, 0x07};
    const std::vector<CHAR_INFO> picture = fit_screen_cells(memory, 2, 1, COORD{2, 1});
    ASSERT_EQ(picture.size(), 2U);
    EXPECT_EQ(picture[0].Char.UnicodeChar, L'\u2554');
    EXPECT_EQ(picture[1].Char.UnicodeChar, L' ');
}

}  // namespace
