#include "blanker/fosmirte.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "blanker/fosmirte_internal.h"
#include "platform/sim/console_control.h"
#include "platform/sim/files_control.h"
#include "platform/sim/keyboard_control.h"
#include "platform/sim/machine.h"
#include "platform/sim/video_control.h"
#include "support/sim_screen.h"

namespace {

namespace sim = platform::sim;
namespace keys = platform::sim::keys;
using platform::KeyPress;

constexpr int columns = 80;
constexpr int rows = 25;
constexpr std::uint8_t cyan_on_black = 3;
constexpr std::uint8_t light_grey_on_black = 7;
// Each display cycle writes the clock this often, with one key poll after each writing.
constexpr std::size_t passes_per_cycle = 249;

using test_support::Place;

// What a whole run left behind.
struct Outcome {
    int exit_code = -1;
    std::string console;  // every byte DOS printed on the console: reports and prompts
};

// The expected screen: texts at places on an empty screen, in the same readable form as
// sim::screen_text() (rows trimmed of blanks, joined with line feeds).
struct Shown {
    Place place;
    std::string text;
};

std::string screen_with(const std::vector<Shown>& shown, int width = columns) {
    std::vector<std::string> cells(rows, std::string(static_cast<std::size_t>(width), ' '));
    for (const Shown& item : shown) {
        cells[static_cast<std::size_t>(item.place.row - 1)].replace(static_cast<std::size_t>(item.place.column -
                                                                                             1),
                                                                    item.text.size(), item.text);
    }
    std::string joined;
    for (std::size_t row = 0; row < cells.size(); ++row) {
        std::string line = cells[row];
        line.erase(line.find_last_not_of(' ') + 1);
        joined += row == 0 ? line : "\n" + line;
    }
    return joined;
}

// Every cell of the screen is a space in this attribute.
testing::AssertionResult screen_is_blank(std::uint8_t attribute, int width = columns) {
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < width; ++column) {
            if (sim::cell_character(row, column) != ' ' || sim::cell_attribute(row, column) != attribute) {
                return testing::AssertionFailure() << "cell (" << row + 1 << ", " << column + 1 << ") holds "
                                                   << int{sim::cell_character(row, column)} << " in attribute "
                                                   << int{sim::cell_attribute(row, column)};
            }
        }
    }
    return testing::AssertionSuccess();
}

class BlankerTest : public testing::Test {
protected:
    void SetUp() override { sim::reset(); }

    // Runs the whole program on the machine as set up. Whatever the way it ended, the end step
    // put back Ctrl+C checking and the display's visible cursor.
    Outcome run() {
        Outcome outcome;
        const platform::CursorShape start_shape = sim::machine().video.shape;
        outcome.exit_code = blanker::run_fosmirte();
        outcome.console = sim::machine().console.output;
        EXPECT_EQ(outcome.exit_code, 0);
        EXPECT_TRUE(sim::machine().console.break_checking) << "Ctrl+C checking is put back";
        EXPECT_FALSE(sim::machine().dos.critical_handler_installed);
        EXPECT_EQ(sim::machine().video.shape.start, start_shape.start) << "the cursor is visible again";
        EXPECT_EQ(sim::machine().video.shape.end, start_shape.end);
        return outcome;
    }

    // The message typed at the keyboard and ended with Enter, then keys already waiting.
    static void type_message(const std::string& message, const std::vector<KeyPress>& keys_after = {}) {
        sim::push_waiting(message);
        sim::push_waiting(keys::enter);
        for (const KeyPress& key : keys_after) {
            sim::push_waiting(key);
        }
    }

    // Standard input redirected: the message line, then one byte for each key poll that is to
    // find one; the poll after the last ends the program quietly.
    static void redirect_message(const std::string& message, std::size_t polled_bytes) {
        sim::redirect_standard_input(message + "\r" + std::string(polled_bytes, 'x'));
    }

    // How often the program put the display's cursor at a place: once per clock writing there,
    // once more when the message was shown there, once for each line end onto it.
    static std::size_t placings_at(Place place) {
        const std::string entry =
            "place " + std::to_string(place.row - 1) + " " + std::to_string(place.column - 1);
        const std::vector<std::string>& log = sim::machine().video.log;
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), entry));
    }
};

TEST_F(BlankerTest, PromptScreenAsksAboveMessageAndInstructionBelow) {
    common::Program program;
    program.input_is_console = true;
    program.output_is_console = true;
    blanker::TextScreen screen = blanker::open_text_screen(true);
    const blanker::Keyboard keyboard = blanker::open_keyboard(true);
    sim::write_cells(10, 10, "left over from before", light_grey_on_black);
    type_message("Hello there");

    EXPECT_EQ(blanker::ask_for_message(program, screen, keyboard), "Hello there");
    EXPECT_EQ(sim::screen_text(), screen_with({{{1, 1}, "What is the message to display?"},
                                               {{3, 1}, "Hello there"},
                                               {{5, 1}, "Press 'Q' at any time to end the screen blanker..."}}));
    EXPECT_EQ(sim::cell_attribute(0, 0), light_grey_on_black);
    EXPECT_EQ(sim::cell_attribute(4, 0), light_grey_on_black);
    EXPECT_EQ(screen.row, 6);
    EXPECT_EQ(screen.column, 1);
}

// Runs that end when redirected input runs out in a key poll: the program ends quietly and
// leaves the last message and clock on the screen, so the places can be read there.
struct ShowingCase {
    std::string name;
    std::string message;
    std::size_t polled_bytes;
    Place message_place;
    Place clock_place;
};

void PrintTo(const ShowingCase& c, std::ostream* out) { *out << c.name; }

class Showing : public BlankerTest, public testing::WithParamInterface<ShowingCase> {};

TEST_P(Showing, MessageAndClockStandWhereDrawn) {
    const ShowingCase& c = GetParam();
    redirect_message(c.message, c.polled_bytes);
    const Outcome outcome = run();
    EXPECT_EQ(outcome.console, "") << "a quiet end prints nothing";
    EXPECT_EQ(sim::screen_text(), screen_with({{c.message_place, c.message}, {c.clock_place, "12:00:00"}}));
    EXPECT_EQ(sim::cell_attribute(c.message_place.row - 1, c.message_place.column - 1), cyan_on_black);
    EXPECT_EQ(sim::cell_attribute(c.clock_place.row - 1, c.clock_place.column - 1), cyan_on_black);
    EXPECT_EQ(sim::cell_attribute(rows - 1, columns - 1), cyan_on_black) << "the whole screen is cyan on black";
}

const std::string ten_bytes = "0123456789";
const std::string message_75 = std::string(74, 'a') + "z";
const std::string message_80 = std::string(79, 'b') + "z";

INSTANTIATE_TEST_SUITE_P(
    Blanker, Showing,
    testing::Values(
        // The first places with a 10-byte message: the clock at (15, 38), (12, 21), (7, 55).
        ShowingCase{"TenBytesFirstCycle", ten_bytes, 0, {4, 7}, {15, 38}},
        ShowingCase{"TenBytesSecondCycle", ten_bytes, passes_per_cycle, {15, 38}, {12, 21}},
        ShowingCase{"TenBytesThirdCycle", ten_bytes, 2 * passes_per_cycle, {12, 21}, {7, 55}},
        // With an empty message only the clock shows: (15, 43), (12, 24), (7, 62).
        ShowingCase{"EmptyFirstCycle", "", 0, {4, 7}, {15, 43}},
        ShowingCase{"EmptySecondCycle", "", passes_per_cycle, {15, 43}, {12, 24}},
        ShowingCase{"EmptyThirdCycle", "", 2 * passes_per_cycle, {12, 24}, {7, 62}},
        // The last pass of a cycle still shows the clock at its place.
        ShowingCase{"TenBytesLastPassOfFirstCycle", ten_bytes, passes_per_cycle - 1, {4, 7}, {15, 38}},
        // Cycle 21 of a 6-byte message draws column 74: the clock does not fit in the rest of
        // row 3 and stands at column 1 of row 4, while the next cycle's message stands at
        // (3, 74) itself.
        ShowingCase{"SixBytesClockPushedToNextRow", "abcdef", 20 * passes_per_cycle, {5, 40}, {4, 1}},
        ShowingCase{"SixBytesMessageAtDrawnColumn", "abcdef", 21 * passes_per_cycle, {3, 74}, {14, 2}},
        // A message of 75 to 80 bytes does not fit in row 4 from column 7: its first showing is
        // at row 5, column 1.
        ShowingCase{"Bytes75FirstShowingOnRowFive", message_75, 0, {5, 1}, {15, 3}},
        ShowingCase{"Bytes76FirstShowingOnRowFive", std::string(76, 'c'), 0, {5, 1}, {15, 3}},
        ShowingCase{"Bytes77FirstShowingOnRowFive", std::string(77, 'd'), 0, {5, 1}, {15, 2}},
        ShowingCase{"Bytes78FirstShowingOnRowFive", std::string(78, 'e'), 0, {5, 1}, {15, 2}},
        ShowingCase{"Bytes79FirstShowingOnRowFive", std::string(79, 'f'), 0, {5, 1}, {15, 1}},
        ShowingCase{"Bytes80FillRowFiveExactly", message_80, 0, {5, 1}, {15, 1}},
        // Later showings of 79 and 80 bytes are at column 1.
        ShowingCase{"Bytes79LaterAtColumnOne", std::string(79, 'f'), passes_per_cycle, {15, 1}, {12, 1}},
        ShowingCase{"Bytes80LaterAtColumnOne", message_80, passes_per_cycle, {15, 1}, {12, 1}}),
    [](const testing::TestParamInfo<ShowingCase>& info) { return info.param.name; });

// The clock shows the time of day rounded to the nearest second.
struct ClockCase {
    std::string name;
    platform::TimeOfDay time;
    std::string text;
};

void PrintTo(const ClockCase& c, std::ostream* out) { *out << c.name; }

class Clock : public BlankerTest, public testing::WithParamInterface<ClockCase> {};

TEST_P(Clock, ShowsTimeRoundedToTheSecond) {
    sim::machine().console.time = GetParam().time;
    redirect_message("", 0);
    (void)run();
    EXPECT_EQ(sim::cell_text(14, 42, 8), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Blanker, Clock,
                         testing::Values(ClockCase{"HundredthsBelowHalfRoundDown", {12, 34, 56, 49}, "12:34:56"},
                                         ClockCase{"HalfRoundsUp", {12, 34, 56, 50}, "12:34:57"},
                                         ClockCase{"CarryIntoMinutes", {12, 34, 59, 99}, "12:35:00"},
                                         ClockCase{"CarryIntoHours", {12, 59, 59, 50}, "13:00:00"},
                                         ClockCase{"LeadingZeros", {1, 2, 3, 0}, "01:02:03"},
                                         ClockCase{"MidnightShowsZeroHours", {23, 59, 59, 50}, "00:00:00"},
                                         ClockCase{"JustBeforeMidnightRoundsDown", {23, 59, 59, 49}, "23:59:59"}),
                         [](const testing::TestParamInfo<ClockCase>& info) { return info.param.name; });

// Runs that end on q or Q at the keyboard: the screen is cleared, cyan on black, and the cursor
// is visible again at row 1, column 1. Keys are taken one per pass; the clock of a 10-byte
// message stands at (15, 38) for the 249 passes of the first cycle.
struct QuitCase {
    std::string name;
    std::vector<KeyPress> keys;
    std::size_t passes;
};

void PrintTo(const QuitCase& c, std::ostream* out) { *out << c.name; }

class Quitting : public BlankerTest, public testing::WithParamInterface<QuitCase> {};

TEST_P(Quitting, EndsAfterThisManyPassesOnClearedScreen) {
    type_message(ten_bytes, GetParam().keys);
    const Outcome outcome = run();
    EXPECT_EQ(outcome.console, "");
    EXPECT_EQ(placings_at({15, 38}), GetParam().passes);
    EXPECT_TRUE(screen_is_blank(cyan_on_black));
    EXPECT_EQ(sim::machine().video.cursor.row, 0);
    EXPECT_EQ(sim::machine().video.cursor.column, 0);
    EXPECT_TRUE(sim::machine().keyboard.waiting.empty()) << "every key was taken";
}

const KeyPress small_q = sim::character_key('q');
const KeyPress capital_q = sim::character_key('Q');

INSTANTIATE_TEST_SUITE_P(
    Blanker, Quitting,
    testing::Values(
        // Typed during the pause (or before it): read by the first poll, after the message and
        // the first clock.
        QuitCase{"SmallQTypedAheadEndsInFirstPass", {small_q}, 1},
        QuitCase{"CapitalQTypedAheadEndsInFirstPass", {capital_q}, 1},
        QuitCase{"OtherKeysIgnoredOnePerPass",
                 {sim::character_key('x'), keys::f1, keys::grey_left, keys::left, sim::character_key(3),
                  keys::escape, keys::enter, sim::character_key(' '), small_q},
                 9},
        // Ctrl+Break is dropped within the poll, which goes on to the next key.
        QuitCase{"CtrlBreakDroppedWithinPoll", {keys::ctrl_break, small_q}, 1},
        QuitCase{"AltQIsNotQ", {KeyPress{0, 0x10}, capital_q}, 2}),
    [](const testing::TestParamInfo<QuitCase>& info) { return info.param.name; });

// The start-up pause counts its passes and gives up its time slice on each, which a machine that
// shares its processor may pace; the keys typed meanwhile wait in the buffer for the polls.
TEST_F(BlankerTest, PauseGivesUpItsTimeSliceOnEveryPassAndLeavesTheKeys) {
    type_message(ten_bytes, {small_q});
    sim::machine().console.time_slices_released = 0;
    (void)run();
    EXPECT_EQ(sim::machine().console.time_slices_released, 12'500u);
    EXPECT_EQ(placings_at({15, 38}), 1u) << "the q ends the first pass";
}

TEST_F(BlankerTest, KeyTypedLaterIsReadByTheNextPoll) {
    type_message(ten_bytes);
    sim::push_later("q");
    (void)run();
    EXPECT_EQ(placings_at({15, 38}), 2u) << "the first poll found nothing, the second the q";
    EXPECT_TRUE(screen_is_blank(cyan_on_black));
}

TEST_F(BlankerTest, QAfterFullCycleEndsInFirstPassOfSecondCycle) {
    std::vector<KeyPress> keys_after(passes_per_cycle, sim::character_key('x'));
    keys_after.push_back(small_q);
    type_message(ten_bytes, keys_after);
    (void)run();
    EXPECT_EQ(placings_at({15, 38}), passes_per_cycle + 1) << "249 clocks, then the second cycle's message";
    EXPECT_EQ(placings_at({12, 21}), 1u) << "one clock at the second place";
    EXPECT_TRUE(screen_is_blank(cyan_on_black));
}

TEST_F(BlankerTest, RedirectedQEndsWithClearedScreen) {
    sim::redirect_standard_input(ten_bytes + "\r\nxyQrest");
    (void)run();
    // The LF after the CR is the first poll's byte.
    EXPECT_EQ(placings_at({15, 38}), 4u);
    EXPECT_TRUE(screen_is_blank(cyan_on_black));
}

// The failure report of the blanker for a message, at a place of the right form: the segment
// where the code was loaded, then four uppercase hexadecimal digits.
testing::AssertionResult is_report(const std::string& console, const std::string& message,
                                   const std::string& after = "") {
    const std::string before_place = "\r\n" + message + " in module FOSMIRTE at address 1A2F:";
    const std::size_t place_length = 4;
    const bool shape = console.size() == before_place.size() + place_length + 2 + after.size() &&
                       console.starts_with(before_place) &&
                       console.substr(before_place.size() + place_length) == "\r\n" + after;
    const std::string place = shape ? console.substr(before_place.size(), place_length) : "";
    const bool hexadecimal = std::all_of(place.begin(), place.end(),
                                         [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
    if (shape && hexadecimal) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "not the report of \"" << message
                                       << "\": " << testing::PrintToString(console);
}

const std::string return_prompt = "\r\nHit any key to return to system\r\n";

TEST_F(BlankerTest, MessageOf81BytesFailsAtFirstClockAfterOneShowing) {
    const std::string message = std::string(80, 'm') + "z";
    type_message(message);
    sim::push_later("k");  // the key for the return prompt
    const Outcome outcome = run();
    EXPECT_TRUE(is_report(outcome.console, "Illegal function call", return_prompt));
    // The message did not fit in row 4 from column 7: it starts on row 5 and wraps into row 6.
    EXPECT_EQ(sim::cell_text(4), std::string(80, 'm'));
    EXPECT_EQ(sim::cell_text(5, 0, 2), "z ");
    EXPECT_EQ(sim::cell_text(3), std::string(80, ' '));
    EXPECT_EQ(sim::cell_attribute(4, 0), cyan_on_black);
    EXPECT_EQ(sim::screen_text().find("12:00:00"), std::string::npos) << "no clock was shown";
}

TEST_F(BlankerTest, LongMessageAndNarrowScreenFailAtTheSamePlace) {
    // Redirected input: no return prompt, so the report ends the console output.
    redirect_message(std::string(81, 'm'), 0);
    const Outcome long_message = run();
    EXPECT_TRUE(is_report(long_message.console, "Illegal function call"));

    // On a 40-column screen the first clock of an empty message, at column 43, is off the
    // screen.
    sim::reset();
    sim::set_display(40, 25, platform::DisplayKind::cga);
    redirect_message("", 0);
    const Outcome narrow = run();
    EXPECT_EQ(narrow.console, long_message.console) << "the same failure at the same call";
}

// What the blanker tells the machine beside the report: the place it could not take, and whether
// the message is too long or the screen too small.
// Call sites of the main routine and the place their failure report names, one row a site.
struct SiteCase {
    std::string name;
    std::function<void()> arrange;
    std::string message;
    std::string offset;
};

void PrintTo(const SiteCase& row, std::ostream* out) { *out << row.name; }

class CallSitePlace : public BlankerTest, public testing::WithParamInterface<SiteCase> {};

TEST_P(CallSitePlace, ReportNamesTheSitesOffset) {
    GetParam().arrange();
    const Outcome outcome = run();
    const std::string output = outcome.console + sim::machine().console.redirected_output;
    ASSERT_TRUE(is_report(output, GetParam().message)) << output;
    const std::string before_place = " in module FOSMIRTE at address 1A2F:";
    EXPECT_EQ(output.substr(output.find(before_place) + before_place.size(), 4), GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(
    Blanker, CallSitePlace,
    testing::Values(SiteCase{"PrintQuestion",
                             [] {
                                 sim::redirect_standard_input("x\r");
                                 sim::redirect_standard_output();
                                 sim::Fault refused =
                                     sim::failing_call("write", platform::dos_error::access_denied);
                                 refused.handle = platform::standard_output;
                                 sim::arm_fault(refused);
                             },
                             "Device I/O error", "003E"},
                    SiteCase{"ReadMessage", [] { sim::redirect_standard_input("no line end"); },
                             "Input past end of file", "0063"},
                    SiteCase{"PlaceClock", [] { sim::redirect_standard_input(std::string(81, 'm') + "\r"); },
                             "Illegal function call", "017A"}),
    [](const testing::TestParamInfo<SiteCase>& info) { return info.param.name; });

TEST_F(BlankerTest, PlaceFailuresTellWhatDoesNotFit) {
    redirect_message(std::string(81, 'm'), 0);
    (void)run();
    const std::vector<sim::SimFailureNote>& long_notes = sim::machine().dos.failure_notes;
    ASSERT_EQ(long_notes.size(), 1u);
    EXPECT_EQ(long_notes[0].message, "Illegal function call");
    EXPECT_EQ(long_notes[0].words.subject, platform::FailureSubject::screen);
    EXPECT_THAT(long_notes[0].words.doing, testing::StartsWith("placing the clock at row "));
    EXPECT_EQ(long_notes[0].words.need, "the message has 81 characters and 80 fit on a row");

    sim::reset();
    sim::set_display(40, 25, platform::DisplayKind::cga);
    redirect_message("", 0);
    (void)run();
    const std::vector<sim::SimFailureNote>& narrow_notes = sim::machine().dos.failure_notes;
    ASSERT_EQ(narrow_notes.size(), 1u);
    EXPECT_EQ(narrow_notes[0].words.doing, "placing the clock at row 15, column 43");
    EXPECT_EQ(narrow_notes[0].words.need, "the screen must be at least 80 columns by 20 rows");
}

TEST_F(BlankerTest, NarrowScreenTakesPlacesThatFitUntilOneDoesNot) {
    // With a 10-byte message the clock's columns are 38 (pushed to the next row), 21, then 55.
    sim::set_display(40, 25, platform::DisplayKind::cga);
    redirect_message(ten_bytes, 2 * passes_per_cycle + 10);
    const Outcome outcome = run();
    EXPECT_TRUE(is_report(outcome.console, "Illegal function call"));
    EXPECT_EQ(sim::cell_text(11, 20, 10), ten_bytes) << "the third cycle showed its message";
    EXPECT_EQ(sim::machine().console.redirected_input_position, ten_bytes.size() + 1 + 2 * passes_per_cycle)
        << "the failure came at the first clock of the third cycle, before its poll";
}

TEST_F(BlankerTest, RedirectedInputEndingInEntryFails) {
    sim::redirect_standard_input("no line end");
    const Outcome outcome = run();
    EXPECT_TRUE(is_report(outcome.console, "Input past end of file"));
    ASSERT_EQ(sim::machine().dos.failure_notes.size(), 1u);
    EXPECT_EQ(sim::machine().dos.failure_notes[0].words.subject, platform::FailureSubject::standard_input);
    EXPECT_THAT(sim::machine().dos.bare_line_feed_notes, testing::IsEmpty()) << "no line feed came last";
}

// Input whose line ends in a line feed alone never ends the entry: the machine hears of it.
TEST_F(BlankerTest, RedirectedInputEndingAtALineFeedIsNoted) {
    sim::redirect_standard_input("Hello\n");
    const Outcome outcome = run();
    EXPECT_TRUE(is_report(outcome.console, "Input past end of file"));
    EXPECT_EQ(sim::machine().dos.bare_line_feed_notes, std::vector<std::string>{""});
}

TEST_F(BlankerTest, CtrlBreakInEntryEndsWithBreakReport) {
    sim::push_waiting("abc");
    sim::push_waiting(keys::ctrl_break);
    sim::push_later("k");
    const Outcome outcome = run();
    EXPECT_EQ(outcome.console, "*Break*" + return_prompt);
}

}  // namespace
