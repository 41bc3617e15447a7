// The host's note beside a failure report, on the real programs: standard output keeps exactly the
// DOS report, and standard error tells what the program was doing, where the DOS path lies on the
// host and what the host answered; input with line feeds alone gets the conversion that fixes it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/failure_report.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_whole_file;
using test_support::write_whole_file;

class SplitterNote : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(scratch_.path() / "c");
        fs::create_directories(scratch_.path() / "d" / "BATCH");
    }

    [[nodiscard]] fs::path c_drive() const { return scratch_.path() / "c"; }
    [[nodiscard]] fs::path d_drive() const { return scratch_.path() / "d"; }

    test_support::ProcessResult split(std::map<std::string, std::string> drives) {
        return test_support::run_process({QUARNELD_PATH}, drives, scratch_.path());
    }

    test_support::ProcessResult split() {
        return split({{"DOS_DRIVE_C", c_drive().string()}, {"DOS_DRIVE_D", d_drive().string()}});
    }

    test_support::TemporaryDirectory scratch_;
};

TEST_F(SplitterNote, AMissingDriveFolderIsNamedWithItsVariable) {
    write_whole_file(c_drive() / "BATFILES", "START A.BAT\r\nECHO a\r\n");
    const fs::path missing = scratch_.path() / "nonexistent";
    const test_support::ProcessResult result =
        split({{"DOS_DRIVE_C", c_drive().string()}, {"DOS_DRIVE_D", missing.string()}});
    EXPECT_EQ(result.exit_code, 0);
    const auto report = test_support::parse_failure_report(result.output);
    ASSERT_TRUE(report) << "standard output holds the report alone: " << result.output;
    EXPECT_EQ(report->message, "Path not found");
    EXPECT_EQ(report->offset, "00C6");
    EXPECT_EQ(result.errors,
              "quarneld: Path not found while opening member D:\\BATCH\\A.BAT; the output folder D:\\BATCH\\ "
              "must exist\n"
              "quarneld: host path " +
                  missing.string() + "/BATCH/A.BAT (DOS_DRIVE_D=" + missing.string() +
                  "): No such file or directory\n");
}

TEST_F(SplitterNote, AMissingCollectionIsNamedOnTheHost) {
    const test_support::ProcessResult result = split();
    EXPECT_EQ(test_support::report_message(result.output), "File not found");
    EXPECT_EQ(result.errors,
              "quarneld: File not found while opening the collection C:\\BATFILES\n"
              "quarneld: host path " +
                  c_drive().string() + "/BATFILES (DOS_DRIVE_C=" + c_drive().string() +
                  "): No such file or directory\n");
}

// The host path shows the names as the host spells them, found without regard to case; a drive
// without a variable is the working directory.
TEST_F(SplitterNote, TheHostPathIsSpelledAsOnTheHost) {
    fs::create_directory(scratch_.path() / "batfiles");
    const test_support::ProcessResult result = split({});
    EXPECT_EQ(test_support::report_message(result.output), "Path/File access error");
    EXPECT_EQ(result.errors,
              "quarneld: Path/File access error while opening the collection C:\\BATFILES\n"
              "quarneld: host path " +
                  fs::canonical(scratch_.path()).string() +
                  "/batfiles (DOS_DRIVE_C unset: the working directory): it is a directory\n");
}

// A member named after a DOS device is no host file: the note says so instead of naming a host
// path that was never looked for.
TEST_F(SplitterNote, AMemberNamedAfterADeviceIsNamedAsADevice) {
    write_whole_file(c_drive() / "BATFILES", "START CLOCK$.BAT\r\nECHO a\r\n");
    const test_support::ProcessResult result = split();
    EXPECT_EQ(test_support::report_message(result.output), "Device timeout");
    EXPECT_EQ(result.errors,
              "quarneld: Device timeout while writing to member D:\\BATCH\\CLOCK$.BAT\n"
              "quarneld: D:\\BATCH\\CLOCK$.BAT names one of DOS's devices, in every folder, "
              "not a file\n");
}

TEST_F(SplitterNote, ASplitThatWorksHasNoNote) {
    write_whole_file(c_drive() / "BATFILES", "START A.BAT\r\nECHO a\r\nEND\r\n");
    const test_support::ProcessResult result = split();
    EXPECT_EQ(result.output, " 1 batch files in C:\\BATFILES written to D:\\BATCH\\\r\n");
    EXPECT_EQ(result.errors, "");
}

// A collection with line feeds alone is one single line: the summary stays as DOS prints it, the
// note gives the conversion, and the conversion run as given makes the split work.
TEST_F(SplitterNote, LineFeedsAloneGetTheConversionThatWorks) {
    write_whole_file(c_drive() / "BATFILES", "; made on Linux\nSTART A.BAT\nECHO a\nEND A\n");
    const test_support::ProcessResult result = split();
    EXPECT_EQ(result.output, " 0 batch files in C:\\BATFILES written to D:\\BATCH\\\r\n");
    const std::string prefix =
        "quarneld: C:\\BATFILES has line feeds but no carriage return, so it is one single "
        "line; convert it first: ";
    ASSERT_THAT(result.errors, testing::StartsWith(prefix));
    ASSERT_THAT(result.errors, testing::EndsWith("\n"));
    const std::string conversion = result.errors.substr(prefix.size(), result.errors.size() - prefix.size() - 1);
    EXPECT_EQ(test_support::run_process({"/bin/sh", "-c", conversion}, {}, scratch_.path()).exit_code, 0)
        << conversion;
    const test_support::ProcessResult again = split();
    EXPECT_EQ(again.output, " 1 batch files in C:\\BATFILES written to D:\\BATCH\\\r\n");
    EXPECT_EQ(again.errors, "");
    EXPECT_EQ(read_whole_file(d_drive() / "BATCH" / "A.BAT"), "ECHO a\r\n");
}

// With a START line first, the one long line is a bad name; the note shows the name's line feeds
// as escapes and gives the conversion all the same.
TEST_F(SplitterNote, LineFeedsAloneInANameAreShownAsEscapes) {
    write_whole_file(c_drive() / "BATFILES", "START A.BAT\nECHO a\nEND\n");
    const test_support::ProcessResult result = split();
    EXPECT_EQ(test_support::report_message(result.output), "Bad file name");
    EXPECT_THAT(result.errors, testing::StartsWith("quarneld: Bad file name while checking the path of member "
                                                   "'D:\\BATCH\\A.BAT'$'\\n''ECHO a'$'\\n''END'$'\\n'; "));
    EXPECT_THAT(result.errors,
                testing::HasSubstr("\nquarneld: C:\\BATFILES has line feeds but no carriage return"));
}

// The blanker without a terminal (a session of its own): redirected input that ends at a bare
// line feed gets the hint; input ended by a carriage return gets none.
TEST(BlankerNote, InputEndingAtALineFeedGetsTheHint) {
    test_support::TemporaryDirectory scratch;
    const test_support::ProcessResult result =
        test_support::run_process({"/bin/sh", "-c", "printf 'Hello\\n' | exec setsid -w \"$0\"", FOSMIRTE_PATH},
                                  {}, scratch.path());
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_THAT(result.output, testing::HasSubstr("\r\nInput past end of file in module FOSMIRTE at address "));
    EXPECT_EQ(result.errors,
              "fosmirte: Input past end of file while reading the message from standard input; the message ends "
              "with a carriage return (Enter)\n"
              "fosmirte: standard input ended after a line feed, but a line ends with a carriage return (Enter) "
              "here; convert it first: ... | sed 's/\\r*$/\\r/' | fosmirte\n");

    const test_support::ProcessResult ended =
        test_support::run_process({"/bin/sh", "-c", "printf 'Hello\\rq' | exec setsid -w \"$0\"", FOSMIRTE_PATH},
                                  {}, scratch.path());
    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_EQ(ended.errors, "");
}

}  // namespace
