// The real blanker on a pseudo-terminal of the test's own, at the edges of what a terminal can
// be or send: every size a terminal can report, every catchable terminating signal, mouse
// reports, a terminal that is not the controlling one, and a flood of keys.
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "support/process.h"
#include "support/blanker_pty.h"
#include "support/pty.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::PtyOptions;
using test_support::PtyProgram;
using test_support::PtyRole;
using test_support::read_whole_file;
using namespace test_support::blanker_pty;

// The signals whose default action ends the process and that can be caught, but SIGINT, SIGPIPE
// and SIGXFSZ, which the host ignores: each ends the blanker through its end step.
struct SignalRow {
    const char* name;
    int number;
};

std::ostream& operator<<(std::ostream& out, const SignalRow& row) { return out << row.name; }

const SignalRow signal_rows[] = {
    {"HUP", SIGHUP},       {"QUIT", SIGQUIT},     {"TERM", SIGTERM},   {"USR1", SIGUSR1},        {"USR2", SIGUSR2},
    {"ALRM", SIGALRM},     {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF},   {"XCPU", SIGXCPU},        {"IO", SIGIO},
    {"STKFLT", SIGSTKFLT}, {"PWR", SIGPWR},       {"RTMIN", SIGRTMIN}, {"RTMIN8", SIGRTMIN + 8},
};

class BlankerSignal : public testing::TestWithParam<SignalRow> {
protected:
    test_support::TemporaryDirectory scratch_;
};

TEST_P(BlankerSignal, DuringTheDisplayEndsThroughTheEndStep) {
    PtyProgram blanker({FOSMIRTE_PATH}, scratch_.path());
    reach_display(blanker, "signalled");
    ASSERT_EQ(kill(blanker.pid(), GetParam().number), 0);
    expect_terminal_put_back(blanker);
}

TEST_P(BlankerSignal, DuringTheEntryEndsThroughTheEndStep) {
    PtyProgram blanker({FOSMIRTE_PATH}, scratch_.path());
    ASSERT_TRUE(blanker.wait_for_output(question));
    ASSERT_TRUE(blanker.type("half"));
    ASSERT_TRUE(blanker.wait_for_output("half"));
    ASSERT_EQ(kill(blanker.pid(), GetParam().number), 0);
    expect_terminal_put_back(blanker);
}

INSTANTIATE_TEST_SUITE_P(PtyTerminal, BlankerSignal, testing::ValuesIn(signal_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// Terminal sizes up to the largest a terminal can report. The screen takes at most 255 x 255 of
// it, so memory and the bytes of a picture stay small however large the terminal claims to be.
struct SizeRow {
    const char* name;
    int columns;
    int rows;
};

std::ostream& operator<<(std::ostream& out, const SizeRow& row) { return out << row.name; }

const SizeRow size_rows[] = {
    {"Usual", 80, 25},           {"LargestScreen", 255, 255},   {"OneBeyond", 256, 256},
    {"Thousand", 1000, 1000},    {"TenThousand", 10000, 10000}, {"Largest", 65535, 65535},
    {"WideAndTall", 65535, 300},
};

// Terminals too flat or too narrow for the display's places: the blanker ends with its report at
// the first place, however large the terminal's other side.
const SizeRow cramped_size_rows[] = {
    {"WideAndFlat", 65535, 2},
    {"NarrowAndTall", 2, 65535},
    {"OneRow", 65535, 1},
};

// Standard output is a file, since a terminal of two columns or one row shows no text whole: the
// texts and the clock are printed there, and the screen, blank in the display's colours, is
// drawn on the controlling terminal.
class HugeTerminal : public testing::TestWithParam<SizeRow> {
protected:
    PtyOptions options() const {
        PtyOptions options;
        options.columns = GetParam().columns;
        options.rows = GetParam().rows;
        options.output_file = output_file();
        return options;
    }

    fs::path output_file() const { return scratch_.path() / "out"; }

    bool printed(const std::string& text) const {
        return test_support::wait_until(
            [&] { return read_whole_file(output_file()).find(text) != std::string::npos; });
    }

    // Enters the message and waits for the display cycles, which draw the screen whenever a key
    // poll finds nothing.
    void draw_after_entry(PtyProgram& blanker) const {
        ASSERT_TRUE(printed(question));
        ASSERT_TRUE(blanker.type("big\r"));
        ASSERT_TRUE(printed(instruction));
        ASSERT_TRUE(test_support::wait_until([&] {
            const std::string printed = read_whole_file(output_file());
            return holds_clock(printed.substr(printed.find(instruction)));
        })) << "the display cycles run";
        EXPECT_GT(blanker.output_bytes(), std::size_t{0}) << "the screen is drawn";
    }

    // What the display may cost on any terminal: the memory of a small program and a few
    // pictures of 255 x 255 cells.
    static void expect_small(const PtyProgram& blanker) {
        EXPECT_LT(blanker.resident_kib(), 64 * 1024) << "KiB resident";
        EXPECT_LT(blanker.output_bytes(), std::size_t{8} << 20) << "bytes sent to the terminal";
    }

    test_support::TemporaryDirectory scratch_;
};

TEST_P(HugeTerminal, DrawsAndQEnds) {
    PtyProgram blanker({FOSMIRTE_PATH}, scratch_.path(), options());
    draw_after_entry(blanker);
    expect_small(blanker);
    ASSERT_TRUE(blanker.type("q"));
    expect_terminal_put_back(blanker);
}

TEST_P(HugeTerminal, TerminationEnds) {
    PtyProgram blanker({FOSMIRTE_PATH}, scratch_.path(), options());
    draw_after_entry(blanker);
    expect_small(blanker);
    ASSERT_EQ(kill(blanker.pid(), SIGTERM), 0);
    expect_terminal_put_back(blanker);
}

INSTANTIATE_TEST_SUITE_P(PtyTerminal, HugeTerminal, testing::ValuesIn(size_rows),
                         [](const auto& info) { return std::string(info.param.name); });

class CrampedHugeTerminal : public HugeTerminal {};

TEST_P(CrampedHugeTerminal, EndsWithTheReportAtTheFirstPlace) {
    PtyProgram blanker({FOSMIRTE_PATH}, scratch_.path(), options());
    ASSERT_TRUE(printed(question));
    ASSERT_TRUE(blanker.type("big\r"));
    ASSERT_TRUE(printed("Illegal function call in module FOSMIRTE"));
    expect_terminal_put_back(blanker);
    EXPECT_LT(blanker.output_bytes(), std::size_t{8} << 20) << "bytes sent to the terminal";
}

INSTANTIATE_TEST_SUITE_P(PtyTerminal, CrampedHugeTerminal, testing::ValuesIn(cramped_size_rows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PtyTerminal, MouseReportHoldingQDoesNotEndTheDisplay) {
    test_support::TemporaryDirectory scratch;
    PtyProgram blanker({FOSMIRTE_PATH}, scratch.path());
    reach_display(blanker, "clicked");
    // A click at column 49 and its release: X10 gives the column as 32 + 49, the letter Q.
    ASSERT_TRUE(blanker.type("\x1b[M QQ\x1b[M#QQ\x1b[<0;81;113M\x1b[<0;81;113m"));
    // The blanker polls every few milliseconds; a second is many polls.
    EXPECT_EQ(blanker.wait_for_exit(1s), std::nullopt) << "the reports end nothing";
    ASSERT_TRUE(blanker.type("q"));
    expect_terminal_put_back(blanker);
}

TEST(PtyTerminal, MouseReportingIsSwitchedOffAndStaysOff) {
    test_support::TemporaryDirectory scratch;
    PtyProgram blanker({FOSMIRTE_PATH}, scratch.path());
    ASSERT_TRUE(blanker.wait_for_output(question));
    const std::string at_start = blanker.output();
    for (const char* mode : {"9", "1000", "1002", "1003", "1005", "1006", "1015"}) {
        EXPECT_THAT(at_start, testing::HasSubstr(std::string("\x1b[?") + mode + "l")) << "mode " << mode;
    }
    ASSERT_TRUE(blanker.type("x\r"));
    ASSERT_TRUE(blanker.wait_for_output(instruction_drawn));
    ASSERT_TRUE(blanker.type("q"));
    expect_terminal_put_back(blanker);
    for (const char* mode : {"9h", "1000h", "1002h", "1003h", "1006h"}) {
        EXPECT_EQ(blanker.output().find(std::string("\x1b[?") + mode), std::string::npos) << "mode " << mode;
    }
}

// Standard input a terminal that is not the controlling one (setsid fosmirte > file in a
// terminal): the screen is drawn and the keys read on that terminal. The texts and the clock
// are printed to standard output.
TEST(PtyTerminal, TerminalThatIsNotTheControllingOneIsDrawnAndRead) {
    test_support::TemporaryDirectory scratch;
    PtyOptions options;
    options.role = PtyRole::not_controlling;
    options.output_file = scratch.path() / "out";
    PtyProgram blanker({FOSMIRTE_PATH}, scratch.path(), options);
    const auto printed = [&](const std::string& text) {
        return test_support::wait_until(
            [&] { return read_whole_file(options.output_file).find(text) != std::string::npos; });
    };
    ASSERT_TRUE(printed(question));
    ASSERT_TRUE(blanker.type("elsewhere\r"));
    ASSERT_TRUE(printed("\r\nelsewhere\r\n")) << "the key were read raw, Enter as CR";
    ASSERT_TRUE(printed(instruction));
    // The display's texts go to standard output; the terminal shows the dark screen, its cursor
    // hidden (blank cells are drawn in whichever colours are cheapest).
    ASSERT_TRUE(test_support::wait_until([&] {
        return blanker.output().find(cursor_hidden) != std::string::npos;
    })) << "the screen, its cursor hidden, is drawn: "
        << blanker.output().size() << " bytes sent";
    ASSERT_TRUE(blanker.type("q"));
    expect_terminal_put_back(blanker);
}

// Standard input a terminal the program may only read, with no other terminal: one line on
// standard error says why, and the program ends as when its terminal's input ends.
TEST(PtyTerminal, TerminalThatCannotBeDrawnOnEndsWithOneLine) {
    if (!test_support::can_drop_file_mode_override()) {
        GTEST_SKIP() << "a terminal its user may only read needs root with CAP_SETPCAP, to run the "
                        "program without the right to override file modes";
    }
    PtyOptions options;
    options.role = PtyRole::read_only;
    options.output_file = "/dev/null";
    PtyProgram blanker({FOSMIRTE_PATH}, "/", options);
    ASSERT_EQ(blanker.wait_for_exit(), 0);
    EXPECT_THAT(blanker.output(), testing::MatchesRegex("fosmirte: standard input is a terminal, but .* cannot be "
                                                        "opened for writing \\(Permission denied\\), so its keys "
                                                        "cannot be read; taking the input as ended\r?\n"));
    EXPECT_TRUE(test_support::same_modes(blanker.modes(), blanker.found_modes()));
}

// Keys typed faster than the program reads them, within what any typing or paste makes, wait in
// the terminal while the keyboard buffer is full: none is lost.
TEST(PtyTerminal, PasteOfMoreThanFifteenKeysIsTakenWhole) {
    test_support::TemporaryDirectory scratch;
    PtyOptions options;
    options.output_file = scratch.path() / "out";
    PtyProgram blanker({FOSMIRTE_PATH}, scratch.path(), options);
    ASSERT_TRUE(test_support::wait_until(
        [&] { return read_whole_file(options.output_file).find(question) != std::string::npos; }));
    const std::string message = "a message of sixty-four keys, typed in one go: 0123456789ABCDEF";
    ASSERT_TRUE(blanker.type(message + "\r"));
    ASSERT_TRUE(test_support::wait_until(
        [&] { return read_whole_file(options.output_file).find(instruction) != std::string::npos; }));
    EXPECT_THAT(read_whole_file(options.output_file), testing::HasSubstr("\r\n" + message + "\r\n"));
    EXPECT_EQ(blanker.output().find('\a'), std::string::npos) << "no key was dropped";
    ASSERT_TRUE(blanker.type("q"));
    expect_terminal_put_back(blanker);
}

// A flood of keys during the display: the type-ahead holds 15 keys, the rest are dropped with
// one beep for the run, memory stays flat, and q ends the blanker once the flood is read.
TEST(PtyTerminal, FloodOfKeysIsDroppedBeyondFifteenAndQStillEnds) {
    test_support::TemporaryDirectory scratch;
    PtyProgram blanker({FOSMIRTE_PATH}, scratch.path());
    reach_display(blanker, "flooded");
    const long resident_before = blanker.resident_kib();
    const std::size_t sent_before = blanker.output().size();
    const std::string chunk(64 * 1024, 'x');
    long resident_most = resident_before;
    for (int round = 0; round < 320; ++round) {  // 20 MiB
        ASSERT_TRUE(blanker.type(chunk));
        resident_most = std::max(resident_most, blanker.resident_kib());
    }
    // Without a bound the flood's bytes and keys were kept: 20 MiB grew the blanker by 40 MB. The
    // bound leaves room for AddressSanitizer, which holds freed memory back for a while.
    EXPECT_LT(resident_most - resident_before, 16 * 1024) << "KiB grown during the flood";
    // A q typed while the flood is still being read finds the buffer full, as on the PC; the
    // user presses it again.
    const auto ended = [&] {
        for (int press = 0; press < 300; ++press) {
            if (!blanker.type("q")) {
                return false;
            }
            if (blanker.wait_for_exit(100ms).has_value()) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(ended()) << "q ends the blanker after the flood";
    expect_terminal_put_back(blanker);
    const std::string after = blanker.output().substr(sent_before);
    const auto bells = std::count(after.begin(), after.end(), '\a');
    EXPECT_GE(bells, 1) << "the dropped keys beep";
    EXPECT_LE(bells, 3) << "once for the run, not once a key";
}

}  // namespace
