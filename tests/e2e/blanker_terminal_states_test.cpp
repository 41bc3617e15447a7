// The real blanker on a real terminal in the states a user's terminal can be in: unusual terminal
// types, slow redirected input, output that nobody takes or that fails, a closed standard input,
// a stop and a continue, resizes, and every way out. tmux runs it in a detached 80x25 pane; the
// bytes the pane receives are recorded, so that the cursor shape sequences can be checked.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/terminal_capture.h"
#include "support/tmux.h"

namespace {

namespace fs = std::filesystem;
using test_support::has_setting;
using test_support::is_clock_text;
using test_support::modes_of;
using test_support::read_whole_file;
using test_support::TerminalSize;
using test_support::wait_until;
using test_support::write_whole_file;

constexpr int screen_rows = 25;

const std::string question = "What is the message to display?";
const std::string instruction = "Press 'Q' at any time to end the screen blanker...";
// Printed before the program starts: the program must never show it, since the screen is blanked.
const std::string earlier_text = "private text from before";

// The cursor shape sequences of the pane's terminal type (tmux-256color): Ss with the blinking
// block and the blinking underline, and Se.
const std::string block_shape = "\x1b[1 q";
const std::string underline_shape = "\x1b[3 q";
const std::string shape_reset = "\x1b[2 q";


// Whether every cursor shape that the stream set was reset afterwards.
bool shape_reset_after_last_set(const std::string& stream) {
    const std::size_t block = stream.rfind(block_shape);
    const std::size_t underline = stream.rfind(underline_shape);
    std::size_t last_set = std::string::npos;
    if (block != std::string::npos) {
        last_set = block;
    }
    if (underline != std::string::npos && (last_set == std::string::npos || underline > last_set)) {
        last_set = underline;
    }
    return last_set == std::string::npos || stream.find(shape_reset, last_set) != std::string::npos;
}

// The background colour in force at the start of a row (counted from 1) of a capture with
// escapes: SGR 40 to 47, 49 the default; tmux writes a colour only where it changes.
int background_at_row_start(const std::string& capture, int row) {
    int background = 49;
    int at_row = 1;
    for (std::size_t i = 0; i < capture.size() && at_row < row; ++i) {
        if (capture[i] == '\n') {
            ++at_row;
            continue;
        }
        if (capture[i] != '\x1b' || i + 1 >= capture.size() || capture[i + 1] != '[') {
            continue;
        }
        std::size_t end = i + 2;
        while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7E)) {
            ++end;
        }
        if (end < capture.size() && capture[end] == 'm') {
            std::stringstream parameters(capture.substr(i + 2, end - i - 2));
            std::vector<int> codes;
            for (std::string code; std::getline(parameters, code, ';');) {
                codes.push_back(code.empty() ? 0 : std::stoi(code));
            }
            if (codes.empty()) {
                codes.push_back(0);
            }
            for (std::size_t k = 0; k < codes.size(); ++k) {
                if (codes[k] == 0 || codes[k] == 49) {
                    background = 49;
                } else if (codes[k] >= 40 && codes[k] <= 47) {
                    background = codes[k];
                } else if ((codes[k] == 38 || codes[k] == 48) && k + 2 < codes.size() && codes[k + 1] == 5) {
                    if (codes[k] == 48) {
                        background = codes[k + 2] < 8 ? 40 + codes[k + 2] : 0;
                    }
                    k += 2;
                }
            }
        }
        i = end;
    }
    return background;
}

// A shell script around the blanker: it waits until the test records the pane's output, prints
// a line the program must blank, notes the terminal's modes, and runs the line given, in which
// `run "$@"` starts the blanker (its process number in the file pid; after it, the modes in the
// file after and its exit status in the file status). Standard error goes to the file err.
std::string script_around(const std::string& line) {
    return "exec 2>err\n"
           "while [ ! -e go ]; do sleep 0.02; done\n"
           "echo '" +
           earlier_text +
           "'\n"
           "stty -a < /dev/tty > before\n"
           "run() {\n"
           "  sh -c 'echo $$ > pid.part && mv pid.part pid && exec \"$@\"' sh \"$@\"\n"
           "  s=$?; stty -a < /dev/tty > after; echo $s > status.part && mv status.part status\n"
           "}\n" +
           line + "\n";
}

class BlankerTerminalStates : public testing::Test {
protected:
    // Starts the script around the line, with the blanker run through env and these arguments
    // before it (variables to set or unset).
    void start(const std::string& line, const std::vector<std::string>& env_arguments = {}) {
        write_whole_file(scratch_.path() / "run.sh", script_around(line));
        std::vector<std::string> command{"/bin/sh", (scratch_.path() / "run.sh").string(),
                                         test_support::find_program("env")};
        command.insert(command.end(), env_arguments.begin(), env_arguments.end());
        command.emplace_back(FOSMIRTE_PATH);
        pane_.emplace(TerminalSize{80, screen_rows}, command, scratch_.path());
        ASSERT_EQ(pane_->started().exit_code, 0) << pane_->started().output;
        ASSERT_TRUE(pane_->record_output(stream_file()));
        write_whole_file(scratch_.path() / "go", "");
        ASSERT_TRUE(wait_until([&] { return fs::exists(scratch_.path() / "pid"); }));
        pid_ = std::stoi(read_whole_file(scratch_.path() / "pid"));
    }

    [[nodiscard]] fs::path stream_file() const { return scratch_.path() / "stream"; }
    std::string stream() { return read_whole_file(stream_file()); }
    void touch(const std::string& name) { write_whole_file(scratch_.path() / name, ""); }

    // The screen's rows, 1 to 25 (row 0 is no screen row), trailing blanks dropped.
    std::vector<std::string> rows() {
        std::vector<std::string> result = pane_->rows();
        result.insert(result.begin(), "");
        result.resize(static_cast<std::size_t>(std::max<std::size_t>(result.size(), screen_rows + 1)));
        return result;
    }

    std::string screen() {
        std::string joined;
        for (const std::string& row : pane_->rows()) {
            joined += row + "\n";
        }
        return joined;
    }

    bool shows(const std::string& text) { return screen().find(text) != std::string::npos; }

    bool shows_at(int row, int column, const std::string& text) {
        return test_support::shows_at(rows(), row, column, text);
    }

    bool shows_clock_at(int row, int column) { return test_support::shows_clock_at(rows(), row, column); }

    // The prompt screen as the program draws it: the question on a screen blanked before.
    bool shows_prompt() { return shows_at(1, 1, question) && !shows(earlier_text); }

    void type(const std::string& text) { ASSERT_TRUE(pane_->type(text)); }
    void press(const std::string& key) { ASSERT_TRUE(pane_->press(key)); }

    std::optional<int> status() {
        const fs::path file = scratch_.path() / "status";
        if (!fs::exists(file)) {
            return std::nullopt;
        }
        return std::stoi(read_whole_file(file));
    }

    // After the end: exit code 0, the terminal's modes as before the program (line input and echo
    // among them), the cursor visible, and any cursor shape the program set reset again.
    void expect_terminal_in_order() {
        ASSERT_TRUE(wait_until([&] { return status().has_value(); })) << screen();
        EXPECT_EQ(status(), 0);
        const std::string before = read_whole_file(scratch_.path() / "before");
        const std::string after = read_whole_file(scratch_.path() / "after");
        EXPECT_EQ(modes_of(after), modes_of(before));
        EXPECT_TRUE(has_setting(after, "echo")) << after;
        EXPECT_TRUE(has_setting(after, "icanon")) << after;
        EXPECT_TRUE(wait_until([&] { return pane_->cursor().visible; })) << pane_->cursor();
        EXPECT_TRUE(wait_until([&] { return shape_reset_after_last_set(stream()); }));
    }

    // Types the message and Enter once the prompt shows, and waits for the instruction line.
    void enter_message(const std::string& message) {
        ASSERT_TRUE(wait_until([&] { return shows_prompt(); })) << screen();
        type(message);
        ASSERT_TRUE(wait_until([&] { return shows_at(3, 1, message); })) << screen();
        press("Enter");
    }

    test_support::TemporaryDirectory scratch_;
    std::optional<test_support::TmuxPane> pane_;
    pid_t pid_ = -1;
};

// Terminal types the host has no usable entry for, and entries with padding.
struct TypeCase {
    const char* name;
    std::vector<std::string> env_arguments;
    std::string error_line;  // what standard error says, nothing for a usable entry
};

void PrintTo(const TypeCase& row, std::ostream* out) { *out << row.name; }

class TerminalTypes : public BlankerTerminalStates, public testing::WithParamInterface<TypeCase> {};

TEST_P(TerminalTypes, BlankTheScreenDrawEverythingAndSayWhyOnStandardError) {
    const TypeCase& row = GetParam();
    start("run \"$@\"", row.env_arguments);
    enter_message("Hello, you");
    // The instruction line stands until the paced pause is over.
    ASSERT_TRUE(wait_until([&] { return shows_at(5, 1, instruction); })) << screen();
    ASSERT_TRUE(wait_until([&] { return shows_at(4, 7, "Hello, you") && shows_clock_at(15, 38); })) << screen();
    EXPECT_EQ(screen().find("$<"), std::string::npos) << "padding is never shown: " << screen();
    EXPECT_EQ(stream().find("$<"), std::string::npos);
    press("q");
    expect_terminal_in_order();
    EXPECT_EQ(screen().find_first_not_of('\n'), std::string::npos) << "q clears the screen: " << screen();
    EXPECT_EQ(read_whole_file(scratch_.path() / "err"), row.error_line);
}

const std::string not_set_line =
    "fosmirte: the terminal type (TERM) is not set; drawing the screen for terminal type ansi\n";

INSTANTIATE_TEST_SUITE_P(
    Host, TerminalTypes,
    testing::Values(TypeCase{"Vt100WithPadding", {"TERM=vt100"}, ""},
                    TypeCase{"Vt102WithPadding", {"TERM=vt102"}, ""},
                    TypeCase{"Unknown",
                             {"TERM=no-such-terminal"},
                             "fosmirte: terminal type no-such-terminal is unknown here; drawing the screen for "
                             "terminal type ansi\n"},
                    TypeCase{"Dumb",
                             {"TERM=dumb"},
                             "fosmirte: terminal type dumb cannot place the cursor; drawing the screen for "
                             "terminal type ansi\n"},
                    TypeCase{"Unset", {"-u", "TERM"}, not_set_line}, TypeCase{"Empty", {"TERM="}, not_set_line}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlankerTerminalStates, QTypedDuringThePauseEndsTheProgramWithoutAnotherKey) {
    start("run \"$@\"");
    enter_message("Hello, you");
    ASSERT_TRUE(wait_until([&] { return shows_at(5, 1, instruction); })) << screen();
    press("q");
    expect_terminal_in_order();
    EXPECT_EQ(screen().find_first_not_of('\n'), std::string::npos) << screen();
}

// Every way out of a program that set the insert mode's block cursor gives the shell the
// terminal's own cursor shape again.
enum class WayOut { quit_key, failure_report, break_key, signal };

struct WayOutCase {
    const char* name;
    WayOut way;
    int signal_number;
};

void PrintTo(const WayOutCase& row, std::ostream* out) { *out << row.name; }

class WaysOut : public BlankerTerminalStates, public testing::WithParamInterface<WayOutCase> {};

TEST_P(WaysOut, ResetTheCursorShapeAndPutTheTerminalBack) {
    const WayOutCase& row = GetParam();
    start("run \"$@\"");
    ASSERT_TRUE(wait_until([&] { return shows_prompt(); })) << screen();
    const std::string message = row.way == WayOut::failure_report ? std::string(81, 'm') : "Hello, you";
    type(message);
    press("IC");
    ASSERT_TRUE(wait_until([&] { return stream().find(block_shape) != std::string::npos; }))
        << "Ins shows the block cursor";
    switch (row.way) {
        case WayOut::quit_key:
            press("Enter");
            ASSERT_TRUE(wait_until([&] { return shows_clock_at(15, 38); })) << screen();
            press("q");
            break;
        case WayOut::failure_report:
            press("Enter");
            ASSERT_TRUE(wait_until([&] { return shows("Hit any key to return to system"); })) << screen();
            EXPECT_TRUE(shows("Illegal function call in module FOSMIRTE at address ")) << screen();
            press("x");
            break;
        case WayOut::break_key:
            press("C-c");
            ASSERT_TRUE(wait_until([&] { return shows("*Break*") && shows("Hit any key to return to system"); }))
                << screen();
            press("x");
            break;
        case WayOut::signal:
            ASSERT_EQ(kill(pid_, row.signal_number), 0);
            break;
    }
    expect_terminal_in_order();
}

INSTANTIATE_TEST_SUITE_P(Host, WaysOut,
                         testing::Values(WayOutCase{"QuitKey", WayOut::quit_key, 0},
                                         WayOutCase{"FailureReport", WayOut::failure_report, 0},
                                         WayOutCase{"BreakKey", WayOut::break_key, 0},
                                         WayOutCase{"Terminate", WayOut::signal, SIGTERM},
                                         WayOutCase{"HangUp", WayOut::signal, SIGHUP},
                                         WayOutCase{"Quit", WayOut::signal, SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop (as Ctrl+Z in a shell sends it) and the shell's fg: while stopped the shell has the
// terminal as it was; after fg the program has it again, repainted whole and read key by key.
TEST_F(BlankerTerminalStates, StopGivesTheTerminalBackAndContinueTakesItOverAgain) {
    start(
        "set -m\n"
        "sh -c 'echo $$ > pid.part && mv pid.part pid && exec \"$@\"' sh \"$@\"\n"
        "stty -a < /dev/tty > stopped; echo shell was here; touch stopped.done\n"
        "while [ ! -e resume ]; do sleep 0.02; done\n"
        "fg > /dev/null\n"
        "s=$?; stty -a < /dev/tty > after; echo $s > status.part && mv status.part status\n");
    ASSERT_TRUE(wait_until([&] { return shows_prompt(); })) << screen();
    type("Hello");
    press("IC");
    ASSERT_TRUE(wait_until([&] { return stream().find(block_shape) != std::string::npos; }));
    ASSERT_EQ(kill(pid_, SIGTSTP), 0);
    ASSERT_TRUE(wait_until([&] { return fs::exists(scratch_.path() / "stopped.done"); })) << screen();
    const std::string before = read_whole_file(scratch_.path() / "before");
    const std::string stopped = read_whole_file(scratch_.path() / "stopped");
    EXPECT_EQ(modes_of(stopped), modes_of(before));
    EXPECT_TRUE(pane_->cursor().visible);
    EXPECT_TRUE(shape_reset_after_last_set(stream()));

    // The shell wrote on the terminal meanwhile; the program repaints it whole after fg.
    ASSERT_TRUE(wait_until([&] { return shows("shell was here"); })) << screen();
    touch("resume");
    ASSERT_TRUE(wait_until([&] {
        return shows_prompt() && shows_at(3, 1, "Hello") && !shows("shell was here") && !shows("Stopped");
    })) << screen();
    // Raw again: a key acts at once, without echo or Enter.
    type(", you");
    ASSERT_TRUE(wait_until([&] { return rows()[3] == "Hello, you"; })) << screen();
    press("Enter");
    ASSERT_TRUE(wait_until([&] { return shows_clock_at(15, 38); })) << screen();
    press("q");
    expect_terminal_in_order();
}

// A terminal that grows while the entry waits for a key is repainted at once, without a key:
// the rows and columns beyond the program's screen blank in the screen's black background.
TEST_F(BlankerTerminalStates, ResizeRepaintsAtOnceWithTheOutsideBlankInTheBackground) {
    start("run \"$@\"");
    ASSERT_TRUE(wait_until([&] { return shows_prompt(); })) << screen();
    type("abc");
    ASSERT_TRUE(wait_until([&] { return shows_at(3, 1, "abc"); })) << screen();
    ASSERT_TRUE(pane_->resize(TerminalSize{100, 30}));
    ASSERT_TRUE(wait_until([&] {
        const std::string coloured = pane_->coloured_text(test_support::RowEnds::Kept);
        return background_at_row_start(coloured, 28) == 40 && shows_at(1, 1, question) && shows_at(3, 1, "abc");
    })) << pane_->coloured_text(test_support::RowEnds::Kept);
    press("Enter");
    ASSERT_TRUE(wait_until([&] { return shows_at(4, 7, "abc"); })) << screen();
    // During the display the outside is black as well, and holds nothing.
    ASSERT_TRUE(wait_until([&] {
        const std::vector<std::string> shown = rows();
        for (std::size_t row = screen_rows + 1; row < shown.size(); ++row) {
            if (!shown[row].empty()) {
                return false;
            }
        }
        const std::string coloured = pane_->coloured_text(test_support::RowEnds::Kept);
        return shown.size() == 31 && background_at_row_start(coloured, 30) == 40;
    })) << screen();
    press("q");
    expect_terminal_in_order();
}

// Redirected input that comes slowly: the screen shows what the program has drawn whenever it
// waits for the next byte, the prompt and the text so far, then the message and the clock.
TEST_F(BlankerTerminalStates, SlowRedirectedInputShowsTheScreenWhileItWaits) {
    start(
        "{ printf 'Hello, you'; while [ ! -e more ]; do sleep 0.02; done; printf '\\rxy';"
        " while [ ! -e end ]; do sleep 0.02; done; } | run \"$@\"");
    ASSERT_TRUE(wait_until([&] { return shows_prompt() && shows_at(3, 1, "Hello, you"); })) << screen();
    touch("more");
    ASSERT_TRUE(wait_until([&] { return shows_at(4, 7, "Hello, you") && shows_clock_at(15, 38); })) << screen();
    EXPECT_TRUE(wait_until([&] { return !pane_->cursor().visible; })) << "no cursor during the display";
    touch("end");
    expect_terminal_in_order();
    EXPECT_TRUE(shows_at(4, 7, "Hello, you")) << "the end of the input leaves the screen: " << screen();
}

// Standard output a pipe that nobody reads: once it is full, the program waits to write, and a
// termination signal still ends it through its end step.
struct SignalCase {
    const char* name;
    int signal_number;
};

void PrintTo(const SignalCase& row, std::ostream* out) { *out << row.name; }

class BlockedOutput : public BlankerTerminalStates, public testing::WithParamInterface<SignalCase> {};

// Reads from a descriptor that is not blocking until the text has come.
bool read_until(int fd, const std::string& wanted) {
    std::string got;
    return wait_until([&] {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = read(fd, buffer, sizeof buffer)) > 0) {
            got.append(buffer, static_cast<std::size_t>(count));
        }
        return got.find(wanted) != std::string::npos;
    });
}

TEST_P(BlockedOutput, TerminationSignalStillEndsTheProgram) {
    start("run \"$@\" | sleep 600");
    // The pipe is reached through the program's own descriptor: first to follow what it writes.
    const std::string output = "/proc/" + std::to_string(pid_) + "/fd/1";
    const int reader = open(output.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(read_until(reader, question));
    type("Hello, you");
    press("Enter");
    ASSERT_TRUE(read_until(reader, instruction));
    // The display cycles have begun once the message is printed again.
    ASSERT_TRUE(read_until(reader, "Hello, you"));
    close(reader);
    // Then to fill it, so that the program's next write waits.
    const int filler = open(output.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    const std::string block(65536, 'f');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    EXPECT_EQ(errno, EAGAIN);
    close(filler);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(status().has_value()) << "the program waits to write";
    ASSERT_EQ(kill(pid_, GetParam().signal_number), 0);
    expect_terminal_in_order();
}

INSTANTIATE_TEST_SUITE_P(Host, BlockedOutput,
                         testing::Values(SignalCase{"Terminate", SIGTERM}, SignalCase{"HangUp", SIGHUP},
                                         SignalCase{"Quit", SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard input at its end from the start, closed or /dev/null: the entry ends with its report.
class InputAtItsEnd : public BlankerTerminalStates, public testing::WithParamInterface<const char*> {};

TEST_P(InputAtItsEnd, EndsTheEntryWithInputPastEndOfFile) {
    start(std::string("run \"$@\" ") + GetParam());
    ASSERT_TRUE(wait_until([&] { return shows("Input past end of file in module FOSMIRTE at address "); }))
        << screen();
    expect_terminal_in_order();
    EXPECT_TRUE(shows_at(1, 1, question)) << screen();
}

INSTANTIATE_TEST_SUITE_P(Host, InputAtItsEnd, testing::Values("<&-", "</dev/null"), [](const auto& info) {
    return std::string(info.param) == "<&-" ? std::string("Closed") : std::string("DevNull");
});

// Standard output that refuses the first write, the question: the program ends there, and its
// report, which standard output refuses too, shows on the screen.
struct DeadOutputCase {
    const char* name;
    std::string line;
    std::string report;
};

void PrintTo(const DeadOutputCase& row, std::ostream* out) { *out << row.name; }

class DeadOutput : public BlankerTerminalStates, public testing::WithParamInterface<DeadOutputCase> {};

TEST_P(DeadOutput, EndsAtTheFailedWriteWithTheReportOnTheScreen) {
    start(GetParam().line);
    ASSERT_TRUE(wait_until([&] { return status().has_value(); })) << screen();
    EXPECT_TRUE(shows(GetParam().report + " in module FOSMIRTE at address ")) << screen();
    const std::string shown = screen();
    const std::size_t place = shown.find(" at address ");
    ASSERT_NE(place, std::string::npos);
    EXPECT_EQ(shown.substr(place + 16, 5), ":003E") << "the place of the question's print";
    expect_terminal_in_order();
}

INSTANTIATE_TEST_SUITE_P(
    Host, DeadOutput,
    testing::Values(DeadOutputCase{"FullDevice", "run \"$@\" > /dev/full", "Disk full"},
                    // The program starts only once the pipe's reader has closed it.
                    DeadOutputCase{"ClosedPipe",
                                   "{ while [ ! -e reader-gone ]; do sleep 0.02; done; run \"$@\"; } |"
                                   " { exec 0<&-; touch reader-gone; }",
                                   "Device I/O error"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
