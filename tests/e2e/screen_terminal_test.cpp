// The text screen on a real terminal: the screen driver runs in a tmux pane of 80 x 25, and the
// pane's cells, colours and glyphs are compared with the driver's own video memory, which holds
// what the simulated machine holds for the same operations.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/terminal_capture.h"
#include "support/tmux.h"

namespace {

namespace fs = std::filesystem;
using test_support::lines_of;
using test_support::PaneCell;
using test_support::parse_coloured_capture;
using test_support::read_whole_file;
using test_support::RowEnds;

const std::string driver_path = std::string(DRIVER_DIR) + "/screen_driver";

// A single quote inside the word closes the quoting, adds an escaped quote and opens the quoting
// again, so it's becomes 'it'\''s'. An empty word becomes '', which a shell still takes as one
// argument.
std::string quoted(const std::string& word) {
    std::string text = "'";
    for (char character : word) {
        text += character == '\'' ? std::string("'\\''") : std::string(1, character);
    }
    return text + "'";
}

// The UTF-8 characters of a text, one string each.
std::vector<std::string> characters_of(const std::string& text) {
    std::vector<std::string> characters;
    for (std::size_t index = 0; index < text.size();) {
        // Without the cast a byte such as 0xC3 is negative where char is signed, and would pass
        // the first comparison below as a one-byte character.
        const auto lead = static_cast<unsigned char>(text[index]);
        // The lead byte alone gives the length: 0xC3, which starts é, gives 2, and 0xE2, which
        // starts │, gives 3. The text must be valid UTF-8, since continuation bytes are not
        // checked.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        characters.push_back(text.substr(index, length));
        index += length;
    }
    return characters;
}

// What a PC attribute looks like in the pane: the colours in the terminal's order.
PaneCell cell_of_attribute(const std::string& glyph, int attribute) {
    // A PC colour number has blue in bit 0 and red in bit 2; the terminal's has them the other way
    // round. The table swaps the two bits: blue 1 becomes 4, brown 6 becomes 3.
    static constexpr std::array<int, 8> terminal_colour{0, 4, 2, 6, 1, 5, 3, 7};
    PaneCell cell;
    cell.glyph = glyph;
    // Bit 3 is brightness, which moves the foreground from codes 30-37 to 90-97. Attribute 1Ch has
    // low bits 4 and the bright bit, so it gives 90 + 1 = 91, on background 40 + 4 = 44.
    cell.foreground = ((attribute & 0x08) != 0 ? 90 : 30) + terminal_colour[attribute & 0x07];
    cell.background = 40 + terminal_colour[(attribute >> 4) & 0x07];
    // Bit 7 means blinking, not a bright background, which is why the background above takes three
    // bits only.
    cell.blink = (attribute & 0x80) != 0;
    return cell;
}

// Each test starts the driver once in a pane, waits for it to end, then compares what the pane
// shows with expected rows or with the dump. The driver's arguments are a small script of
// operations with their operands; places are row first, then column, both counted from 1.
class ScreenTerminal : public ::testing::Test {
protected:
    // A fatal failure here keeps GoogleTest from running the test body, so no pane is started
    // without tmux or the driver.
    void SetUp() override {
        ASSERT_EQ(std::system("command -v tmux > /dev/null"), 0) << "tmux is needed";
        ASSERT_TRUE(fs::exists(driver_path)) << driver_path;
    }

    // Runs the driver with these arguments in a pane of 80 x 25, between two reads of the
    // terminal's modes; its files go to the test's directory.
    void run_driver(const std::vector<std::string>& arguments, const std::string& redirect = "") {
        // The word sh becomes $0 and the rest "$@", so the driver's arguments need no quoting. The
        // redirect is pasted into the script as shell text and applies to the driver alone. The
        // exit code is saved at once, because the second stty would overwrite $?, and is handed on
        // as the pane's own.
        std::vector<std::string> command{"/bin/sh", "-c",
                                         "stty -g > modes_before; \"$@\"" + redirect +
                                             "; status=$?; stty -g > modes_after; exit $status",
                                         "sh", driver_path};
        command.insert(command.end(), arguments.begin(), arguments.end());
        pane.emplace(test_support::TerminalSize{80, 25}, command, scratch.path(),
                     std::map<std::string, std::string>{{"LANG", "C.UTF-8"}});
    }

    fs::path path(const std::string& name) const { return scratch.path() / name; }

    // Waits until the driver has written the file.
    bool wait_for_file(const std::string& name) const {
        // This sees only that the file exists, not that its content is complete; the test that
        // reads the pid also waits for text in the pane first.
        return test_support::wait_until([&] { return fs::exists(path(name)); });
    }

    // The pane's content once it has stopped changing.
    std::string settled_capture(const std::function<std::string()>& capture) const {
        std::string last = capture();
        // Two captures in a row, 50 ms apart, must be equal. If the wait runs out, the latest
        // capture is returned all the same, and the caller's comparison decides.
        test_support::wait_until([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::string now = capture();
            const bool same = now == last;
            last = std::move(now);
            return same;
        });
        return last;
    }

    // The pane's rows, blanks at their ends kept.
    std::vector<std::string> settled_rows() const {
        return lines_of(settled_capture([&] { return pane->text(RowEnds::Kept); }));
    }

    // The pane's cells with their colours.
    std::vector<std::vector<PaneCell>> settled_cells() const {
        return parse_coloured_capture(settled_capture([&] { return pane->coloured_text(RowEnds::Kept); }));
    }

    // Runs the driver to its end and returns the rows of the pane.
    std::vector<std::string> run_to_end(std::vector<std::string> arguments) {
        // The option goes before the operations. The dump it asks for is what
        // expect_pane_shows_video_memory reads, so that check needs a run through this method.
        arguments.insert(arguments.begin(), {"--dump", path("dump").string()});
        run_driver(arguments);
        // An ASSERT would not compile here, as it returns without a value; after a failed wait the
        // rows are still returned.
        EXPECT_TRUE(pane->wait_for_exit()) << pane->text();
        return settled_rows();
    }

    // Every cell of the pane shows the glyph and the colours of the driver's video memory.
    void expect_pane_shows_video_memory() {
        // The dump has two lines for each of the 25 rows: the 80 glyphs in UTF-8, then the
        // attributes as two hex digits a cell. The attribute of column index 28 is thus at offset
        // 56.
        const std::vector<std::string> dump = lines_of(read_whole_file(path("dump")));
        ASSERT_EQ(dump.size(), 50U);
        const auto rows = settled_cells();
        ASSERT_GE(rows.size(), 25U);
        int mismatches = 0;
        for (int row = 0; row < 25; ++row) {
            const std::vector<std::string> glyphs = characters_of(dump[2 * row]);
            const std::string& attributes = dump[2 * row + 1];
            ASSERT_EQ(glyphs.size(), 80U);
            ASSERT_EQ(rows[row].size(), 80U) << "row " << row + 1;
            for (int column = 0; column < 80; ++column) {
                const PaneCell expected =
                    cell_of_attribute(glyphs[column], std::stoi(attributes.substr(2 * column, 2), nullptr, 16));
                // The count goes up only for cells that differ. The first five are described, and
                // the check after the loops gives the total, so a shifted screen does not print
                // 2000 messages.
                if (rows[row][column] != expected && ++mismatches <= 5) {
                    ADD_FAILURE() << "row " << row + 1 << ", column " << column + 1 << ": the pane shows "
                                  << rows[row][column] << ", the video "
                                  << "memory holds " << expected;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }

    // The terminal was left as the driver found it, with the cursor visible.
    void expect_terminal_in_order() {
        // The shell writes modes_after once the driver is gone, so call this only after the pane
        // has exited.
        EXPECT_EQ(read_whole_file(path("modes_after")), read_whole_file(path("modes_before")));
        EXPECT_TRUE(pane->cursor().visible) << "the cursor is visible";
        EXPECT_EQ(pane->exit_status(), 0) << "exit code";
    }

    test_support::TemporaryDirectory scratch;
    // Declared after the directory so that it is destroyed first, while the directory it runs in
    // still exists. It is empty until run_driver fills it.
    std::optional<test_support::TmuxPane> pane;
};

TEST_F(ScreenTerminal, PrintingWrappingAndScrollingShowAsInTheVideoMemory) {
    const std::string long_text(85, '=');
    // Eight characters from column 73 end exactly at column 80, but from column 74 they would need
    // column 81, so that text moves whole to the next row. The 85 signs are longer than a row and
    // are split 80 and 5.
    const auto rows =
        run_to_end({"colours",  "7",       "1",  "clear", "print", "top line", "place",   "5",     "73",   "print",
                    "12:00:00", "place",   "6",  "74",    "print", "12:00:01", "colours", "14",    "4",    "print",
                    long_text,  "colours", "3",  "0",     "place", "23",       "1",       "print", "next", "print",
                    "scrolled", "place",   "25", "1",     "put",   "66"});
    ASSERT_GE(rows.size(), 25U);
    // The line end on row 24 scrolled the text window once: "top line" is gone.
    EXPECT_EQ(rows[0], std::string(80, ' '));
    // Printed on row 5, which is index 4, and moved up one by the scroll. The rows checked below
    // are shifted in the same way.
    EXPECT_EQ(rows[3], std::string(72, ' ') + "12:00:00");
    EXPECT_EQ(rows[4], std::string(80, ' ')) << "12:00:01 did not fit at column 74";
    EXPECT_EQ(rows[5], "12:00:01" + std::string(72, ' '));
    EXPECT_EQ(rows[6], std::string(80, '='));
    EXPECT_EQ(rows[7], std::string(5, '=') + std::string(75, ' '));
    EXPECT_EQ(rows[21], "next" + std::string(76, ' '));
    EXPECT_EQ(rows[22], "scrolled" + std::string(72, ' '));
    EXPECT_EQ(rows[23], std::string(80, ' '));
    EXPECT_EQ(rows[24], std::string(80, ' ')) << "the end blanks the bottom line";
    expect_pane_shows_video_memory();
    expect_terminal_in_order();
}

TEST_F(ScreenTerminal, EveryCodePageGlyphShowsAsThePcShowsIt) {
    std::vector<std::string> arguments{"clear"};
    for (int code = 0; code < 256; ++code) {
        // The operands are row, column, code and attribute, 32 codes to a row from row 2 on. Code
        // 200 goes to row 200 / 32 + 2 = 8, column 200 % 32 + 1 = 9, with attribute 1Fh.
        for (const int value : {code / 32 + 2, code % 32 + 1, code, code < 128 ? 0x07 : 0x1F}) {
            arguments.push_back(std::to_string(value));
        }
        // The four operands are already in the list, so the operation's name is put in before
        // them.
        arguments.insert(arguments.end() - 4, "poke");
    }
    const auto rows = run_to_end(arguments);
    // Codes 0 and 32 both show as a blank, while code 255 shows as a no-break space, which differs
    // from a blank in the comparison.
    const std::array<std::string, 8> glyphs{
        " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  " !\"#$%&'()*+,-./0123456789:;<=>?",
        "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_", "`abcdefghijklmnopqrstuvwxyz{|}~⌂",
        "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
        "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"};
    ASSERT_GE(rows.size(), 10U);
    for (std::size_t row = 0; row < glyphs.size(); ++row) {
        EXPECT_EQ(rows[row + 1], glyphs[row] + std::string(48, ' ')) << "codes from " << 32 * row;
    }
    expect_pane_shows_video_memory();
}

TEST_F(ScreenTerminal, TheSixteenColoursAndBlinkingShowInTheirPlaces) {
    std::vector<std::string> arguments{"clear"};
    // Steps of 7 reach every value of both the low and the high four bits with 37 cells instead of
    // 256. Quotient and remainder by 37 give each attribute its own cell: 28 lands on row 3,
    // column 29.
    for (int attribute = 0; attribute < 256; attribute += 7) {
        arguments.insert(arguments.end(), {"poke", std::to_string(attribute / 37 + 3),
                                           std::to_string(attribute % 37 + 1), "88", std::to_string(attribute)});
    }
    // Foreground 28 is 16 for blinking plus 12, light red. Row 12 lies below the poked cells,
    // which end at row 9.
    arguments.insert(arguments.end(),
                     {"colours", "28", "6", "place", "12", "1", "print", "blinking light red on brown"});
    run_to_end(arguments);
    expect_pane_shows_video_memory();
    const auto rows = settled_cells();
    ASSERT_GE(rows.size(), 12U);
    EXPECT_EQ(rows[11][0], (PaneCell{"b", 91, 43, true}));
    EXPECT_EQ(rows[2][7], (PaneCell{"X", 37, 40, false})) << "attribute 7";
    EXPECT_EQ(rows[2][28], (PaneCell{"X", 91, 44, false})) << "attribute 1Ch: light red on blue";
}

TEST_F(ScreenTerminal, TheEndLeavesTheDrawingAndTheCursorBelowIt) {
    const auto rows =
        run_to_end({"clear", "label", "on", "place", "10", "20", "print", "stays after the end", "show", "block"});
    ASSERT_GE(rows.size(), 25U);
    EXPECT_EQ(rows[9], std::string(19, ' ') + "stays after the end" + std::string(42, ' '));
    EXPECT_EQ(rows[24], std::string(80, ' ')) << "the label line is gone";
    const test_support::TmuxCursor cursor = pane->cursor();
    // The pane counts the cursor from 0, so this is row 11, the one after the text on row 10.
    EXPECT_EQ(cursor.row, 10);
    EXPECT_EQ(cursor.column, 0);
    expect_terminal_in_order();
}

TEST_F(ScreenTerminal, AFailureReportStaysOnTheScreenAfterTheReturnPrompt) {
    // Row 0 is outside the screen, so the last operation fails. The driver then waits for a key,
    // which is why this test does not use run_to_end.
    run_driver({"clear", "print", "before the failure", "place", "0", "5"});
    ASSERT_TRUE(pane->wait_for_text("Hit any key to return to system")) << pane->text();
    pane->press("x");
    ASSERT_TRUE(pane->wait_for_exit()) << pane->text();
    const auto rows = settled_rows();
    ASSERT_GE(rows.size(), 6U);
    EXPECT_EQ(rows[0].substr(0, 18), "before the failure");
    EXPECT_EQ(rows[2].substr(0, 47), "Illegal function call in module SCRNDRVR at add");
    EXPECT_EQ(rows[4].substr(0, 31), "Hit any key to return to system");
    const test_support::TmuxCursor cursor = pane->cursor();
    EXPECT_EQ(cursor.row, 5) << "below the prompt";
    EXPECT_EQ(cursor.column, 0) << "below the prompt";
    expect_terminal_in_order();
}

// ScreenTerminal already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ScreenTerminalSignal : public ScreenTerminal, public ::testing::WithParamInterface<int> {};

TEST_P(ScreenTerminalSignal, EndsThroughTheEndStepAndPutsTheTerminalBack) {
    run_driver({"--pid", path("pid").string(), "colours", "3", "0", "clear", "label", "on", "place", "4", "7",
                "print", "waiting for a key", "show", "underline", "wait", "print", "never printed"});
    ASSERT_TRUE(wait_for_file("pid"));
    ASSERT_TRUE(pane->wait_for_text("waiting for a key")) << pane->text();
    const pid_t pid = std::stoi(read_whole_file(path("pid")));
    // The signal goes to the driver, not to the pane's shell, which lives on to write modes_after.
    // A driver killed by the signal would give a code such as 143 for SIGTERM, where exit code 0
    // is expected.
    ASSERT_EQ(kill(pid, GetParam()), 0);
    ASSERT_TRUE(pane->wait_for_exit()) << pane->text();
    const auto rows = settled_rows();
    ASSERT_GE(rows.size(), 25U);
    EXPECT_EQ(rows[3].substr(0, 23), "      waiting for a key");
    EXPECT_EQ(rows[4], std::string(80, ' ')) << "nothing ran after the wait";
    EXPECT_EQ(rows[24], std::string(80, ' ')) << "the end step blanked the label line";
    expect_terminal_in_order();
}

// The abbreviation has no SIG prefix, so the names end in TERM, HUP and QUIT.
INSTANTIATE_TEST_SUITE_P(Signals, ScreenTerminalSignal, ::testing::Values(SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(ScreenTerminal, AResizedTerminalShowsWhatFitsAndTheProgramGoesOn) {
    run_driver({"--pid", path("pid").string(), "clear", "print", "top left", "place", "20", "60", "print",
                "out of sight", "wait", "place", "2", "1", "print", "after the resize"});
    ASSERT_TRUE(wait_for_file("pid"));
    ASSERT_TRUE(pane->wait_for_text("out of sight")) << pane->text();
    // The driver is held at its wait operation meanwhile, so the key lets it print its last text
    // on a terminal already 30 columns by 10 rows.
    pane->resize({30, 10});
    pane->press("x");
    ASSERT_TRUE(pane->wait_for_exit()) << pane->text();
    const auto rows = settled_rows();
    ASSERT_EQ(rows.size(), 10U) << "the pane was resized";
    EXPECT_EQ(rows[0].size(), 30U);
    EXPECT_EQ(rows[0].substr(0, 8), "top left");
    EXPECT_EQ(rows[1].substr(0, 16), "after the resize");
    expect_terminal_in_order();
}

TEST_F(ScreenTerminal, RedirectedOutputGoesToTheFileWhileTheScreenStaysOnTheTerminal) {
    run_driver({"colours", "0", "3", "clear", "place", "3", "3", "print", "to the file"}, " > printed");
    ASSERT_TRUE(pane->wait_for_exit()) << pane->text();
    EXPECT_EQ(read_whole_file(path("printed")), "to the file\r\n");
    const auto rows = settled_cells();
    ASSERT_GE(rows.size(), 25U);
    // The cell where the text was placed is blank, so the text went to the file alone. Background
    // 3 becomes 6 in the terminal's order, hence 46.
    EXPECT_EQ(rows[2][2], (PaneCell{" ", 30, 46, false})) << "cleared in black on cyan";
    expect_terminal_in_order();
}

TEST(ScreenWithoutTerminal, PrintsToStandardOutputAndDrawsOnAScreenNobodySees) {
    // The process id keeps test processes running side by side from sharing the file.
    const fs::path printed = fs::temp_directory_path() / ("screen-e2e-" + std::to_string(getpid()));
    // setsid leaves the driver without a controlling terminal, and /dev/null gives it no input to
    // wait for. Standard error is joined after the redirection, so the failure report is caught in
    // the file wherever it is written.
    const int status = std::system(("setsid " + quoted(driver_path) +
                                    " clear colours 3 0 print 'no terminal' place 0 1 < /dev/null > " +
                                    quoted(printed.string()) + " 2>&1")
                                       .c_str());
    EXPECT_EQ(status, 0);
    const std::string output = read_whole_file(printed);
    fs::remove(printed);
    EXPECT_EQ(output.substr(0, 15), "no terminal\r\n\r\n");
    EXPECT_NE(output.find("Illegal function call in module SCRNDRVR"), std::string::npos) << output;
}

}  // namespace
