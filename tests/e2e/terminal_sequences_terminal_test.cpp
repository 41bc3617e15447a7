// The real blanker on a pseudo-terminal of the test's own, sent what terminals send that is no
// key: mouse reports, answers to queries that a program which asked has left unread, paste marks,
// focus events, sequences of every form up to 10,000 bytes long, whole or split by a real pause.
// None of their bytes reaches the message, and none ends the display. A flood at the entry beeps
// once a run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/blanker_pty.h"
#include "support/process.h"
#include "support/pty.h"

namespace {

using namespace std::chrono_literals;
using namespace test_support::blanker_pty;
using test_support::PtyOptions;
using test_support::PtyProgram;
using test_support::read_whole_file;

// The pause that splits a sequence: longer than any escape timeout, as over a slow link.
constexpr auto pause = 100ms;

struct SequenceRow {
    std::string name;
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, const SequenceRow& row) { return out << row.name; }

std::vector<SequenceRow> sequence_rows() {
    std::vector<SequenceRow> rows{
        {"X10Press", "\x1b[M !!"},
        {"X10PressAtColumn49", "\x1b[M Q!"},
        {"X10ColumnPast95", "\x1b[M \xc1\x21"},
        {"X10Utf8Coordinates", "\x1b[M \xc4\x80\xc3\xbf"},
        {"SgrPress", "\x1b[<0;49;1M"},
        {"SgrRelease", "\x1b[<0;49;1m"},
        {"UrxvtPress", "\x1b[32;49;1M"},
        {"CursorStyleAnswer", "\x1bP1$r2 q\x1b\\"},
        {"GraphicRenditionAnswer", "\x1bP1$r0m\x1b\\"},
        {"TerminalVersionAnswer", "\x1bP>|xterm(390)\x1b\\"},
        {"BackgroundColourAnswerEndedByBell", "\x1b]11;rgb:0000/0000/0000\x07"},
        {"BackgroundColourAnswerEndedBySt", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
        {"GraphicsAnswerAsApc", "\x1b_Gi=1;OK\x1b\\"},
        {"PrivacyMessage", "\x1b^quit\x1b\\"},
        {"StartOfString", "\x1bXquit\x07"},
        {"PrimaryAttributesAnswer", "\x1b[?1;2c"},
        {"CursorPositionReport", "\x1b[24;80R"},
        {"PasteMarks", "\x1b[200~\x1b[201~"},
        {"FocusIn", "\x1b[I"},
    };
    for (const std::size_t length : {1, 100, 300, 2000, 10000}) {
        const std::string n = std::to_string(length);
        rows.push_back({"ControlOf" + n + "ParameterBytes", "\x1b[" + std::string(length, '9') + "~"});
        rows.push_back({"DeviceControlStringOf" + n + "Bytes", "\x1bP1$r" + std::string(length, 'q') + "\x1b\\"});
        rows.push_back({"OperatingSystemCommandOf" + n + "Bytes", "\x1b]2;" + std::string(length, 'q') + "\x07"});
    }
    return rows;
}

class TerminalSequences : public testing::TestWithParam<SequenceRow> {
protected:
    // The blanker with its standard output in a file, where the entry writes the message at Enter.
    PtyProgram start() {
        options_.output_file = scratch_.path() / "out";
        return PtyProgram({FOSMIRTE_PATH}, scratch_.path(), options_);
    }

    bool printed(const std::string& text) const {
        return test_support::wait_until(
            [&] { return read_whole_file(options_.output_file).find(text) != std::string::npos; });
    }

    test_support::TemporaryDirectory scratch_;
    PtyOptions options_;
};

TEST_P(TerminalSequences, AreNotPartOfTheMessage) {
    PtyProgram blanker = start();
    ASSERT_TRUE(printed(question));
    ASSERT_TRUE(blanker.type("a" + GetParam().bytes + "b\r"));
    ASSERT_TRUE(printed(instruction));
    EXPECT_THAT(read_whole_file(options_.output_file), testing::HasSubstr("\r\nab\r\n"));
    ASSERT_TRUE(blanker.type("q"));
    expect_terminal_put_back(blanker);
}

// Split by a real pause after its third byte, in its middle and before its last byte: each time
// the letter typed before it and nothing of it reaches the message.
TEST_P(TerminalSequences, SplitByAPauseAreNotPartOfTheMessage) {
    const std::string& bytes = GetParam().bytes;
    PtyProgram blanker = start();
    ASSERT_TRUE(printed(question));
    std::string letters;
    for (const std::size_t split : {std::size_t{3}, bytes.size() / 2, bytes.size() - 1}) {
        if (split < 3 || split >= bytes.size()) {
            continue;
        }
        letters += static_cast<char>('a' + letters.size());
        ASSERT_TRUE(blanker.type(letters.substr(letters.size() - 1) + bytes.substr(0, split)));
        std::this_thread::sleep_for(pause);
        ASSERT_TRUE(blanker.type(bytes.substr(split)));
    }
    ASSERT_TRUE(blanker.type("\r"));
    ASSERT_TRUE(printed(instruction));
    EXPECT_THAT(read_whole_file(options_.output_file), testing::HasSubstr("\r\n" + letters + "\r\n"));
    ASSERT_TRUE(blanker.type("q"));
    expect_terminal_put_back(blanker);
}

INSTANTIATE_TEST_SUITE_P(PtyTerminal, TerminalSequences, testing::ValuesIn(sequence_rows()),
                         [](const auto& info) { return info.param.name; });

// An answer whose text holds a q, and mouse reports whose values are q, split by a real pause at
// every byte after their first three, during the display: none of them ends it.
TEST(PtyTerminal, QInsideAnswersAndReportsSplitAnywhereDoesNotEndTheDisplay) {
    test_support::TemporaryDirectory scratch;
    PtyProgram blanker({FOSMIRTE_PATH}, scratch.path());
    reach_display(blanker, "answered");
    for (const std::string bytes : {"\x1bP1$r2 q\x1b\\", "\x1b[M qq", "\x1b]2;quit\x07", "\x1b[<0;81;113M"}) {
        for (std::size_t split = 3; split < bytes.size(); ++split) {
            ASSERT_TRUE(blanker.type(bytes.substr(0, split)));
            std::this_thread::sleep_for(pause);
            ASSERT_TRUE(blanker.type(bytes.substr(split)));
            ASSERT_EQ(blanker.wait_for_exit(10ms), std::nullopt)
                << "split at " << split << " of " << bytes.substr(1);
        }
    }
    // The blanker polls every few milliseconds; a second is many polls.
    EXPECT_EQ(blanker.wait_for_exit(1s), std::nullopt) << "the answers end nothing";
    ASSERT_TRUE(blanker.type("q"));
    expect_terminal_put_back(blanker);
}

// A flood of keys at the entry: the message takes its 255 bytes, and the keys beyond it, refused
// batch after batch while further keys keep coming, beep once for the run, not once a batch (they
// gave 105,245 beeps for 20 MiB).
TEST(PtyTerminal, FloodAtTheEntryBeepsOnceARun) {
    test_support::TemporaryDirectory scratch;
    PtyProgram blanker({FOSMIRTE_PATH}, scratch.path());
    ASSERT_TRUE(blanker.wait_for_output(question));
    const std::size_t sent_before = blanker.output().size();
    const std::string chunk(64 * 1024, 'x');
    for (int round = 0; round < 320; ++round) {  // 20 MiB
        ASSERT_TRUE(blanker.type(chunk));
    }
    // The flood is read within a second; then Enter ends the entry. A message of 255 bytes has no
    // place on a screen of 80 columns: the blanker ends with its report and the return prompt.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(blanker.type("\r"));
    ASSERT_TRUE(blanker.wait_for_output("Hit any key to return to system", sent_before));
    const std::string during = blanker.output().substr(sent_before);
    const auto bells = std::count(during.begin(), during.end(), '\a');
    EXPECT_GE(bells, 1) << "the refused keys beep";
    EXPECT_LE(bells, 3) << "once for the run, not once a batch";
    ASSERT_TRUE(test_support::wait_until([&] {
        (void)blanker.type("y");
        return blanker.wait_for_exit(100ms).has_value();
    }));
    expect_terminal_put_back(blanker);
}

}  // namespace
