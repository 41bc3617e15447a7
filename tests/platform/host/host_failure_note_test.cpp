// The host's note beside a failure report: the host error and reason of the last failure answer,
// the host path as the file services used it, and the hint about line feeds with a command that
// converts the collection and does nothing else, for any folder name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/failure_note.h"
#include "platform/host/terminal/host_character_set.h"
#include "platform/host/host_machine_run.h"
#include "platform/host/host_drives.h"
#include "platform/host/note/host_failure_note.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using platform::FailureSubject;
using platform::host::host_note_text;

class HostFailureNote : public host_test::HostDrives {
protected:
    void SetUp() override {
        HostDrives::SetUp();
        platform::host::reset_host_machine();
    }
    void TearDown() override {
        platform::host::reset_host_machine();
        HostDrives::TearDown();
    }

    [[nodiscard]] std::string drive_d() const { return host("d").string(); }
};

TEST_F(HostFailureNote, NothingNotedNothingWritten) { EXPECT_EQ(host_note_text("quarneld"), ""); }

// A failure answer (answer_dos_error and answer_critical_error settle one) takes the host error told
// just before it; one made without a host error does not inherit the error of an earlier one.
TEST_F(HostFailureNote, TheHostErrorIsThatOfTheLastFailureAnswer) {
    make_directory("d/BATCH");
    (void)platform::dos_open("D:\\BATCH\\A.BAT", platform::OpenAccess::read);
    platform::host::note_host_error(EACCES);
    platform::host::settle_failure_answer();
    platform::note_failure("Path/File access error",
                           {FailureSubject::file, "opening member", "D:\\BATCH\\A.BAT", ""});
    EXPECT_EQ(host_note_text("quarneld"),
              "quarneld: Path/File access error while opening member D:\\BATCH\\A.BAT\n"
              "quarneld: host path " +
                  drive_d() + "/BATCH/A.BAT (DOS_DRIVE_D=" + drive_d() + "): Permission denied\n");

    platform::host::reset_host_machine();
    make_file("d/BATCH/A.BAT", "");
    (void)platform::dos_open("D:\\BATCH\\A.BAT", platform::OpenAccess::read);
    platform::host::note_host_error(EACCES);
    platform::host::settle_failure_answer();
    platform::host::settle_failure_answer();
    platform::note_failure("Path not found", {FailureSubject::file, "opening member", "D:\\BATCH\\A.BAT", ""});
    EXPECT_THAT(host_note_text("quarneld"), testing::EndsWith("/BATCH/A.BAT (DOS_DRIVE_D=" + drive_d() + ")\n"))
        << "the file exists, and the last answer had no host error";
}

// The host path is the one the look-up reached, spelled as on the host up to the missing folder
// and as DOS stores the names beyond it.
TEST_F(HostFailureNote, TheHostPathIsTheOneTheLookUpTried) {
    make_directory("d/batch");
    const platform::DosOpenAnswer opened =
        platform::dos_open("D:\\BATCH\\SUB\\A.BAT", platform::OpenAccess::write);
    EXPECT_EQ(opened.status.error, platform::dos_error::path_not_found);
    platform::note_failure("Path not found",
                           {FailureSubject::file, "opening member", "D:\\BATCH\\SUB\\A.BAT", ""});
    EXPECT_THAT(host_note_text("quarneld"), testing::EndsWith("\nquarneld: host path " + drive_d() +
                                                              "/batch/SUB/A.BAT (DOS_DRIVE_D=" + drive_d() +
                                                              "): No such file or directory\n"));
}

// Of several spellings of one name, the note names the very file the program wrote.
TEST_F(HostFailureNote, TheNoteNamesTheFileThatWasWritten) {
    for (const char* name : {"d/BATCH/A.baT", "d/BATCH/A.bAT", "d/BATCH/a.bat"}) {
        make_file(name, "");
    }
    const platform::DosOpenAnswer opened = platform::dos_open("D:\\BATCH\\A.BAT", platform::OpenAccess::write);
    ASSERT_TRUE(opened.status.ok());
    ASSERT_TRUE(platform::dos_write(opened.handle, host_test::bytes_of("written")).status.ok());
    ASSERT_TRUE(platform::dos_close(opened.handle).ok());
    std::string written;
    for (const auto& entry : fs::directory_iterator(host("d/BATCH"))) {
        if (test_support::read_whole_file(entry.path()) == "written") {
            written = entry.path().string();
        }
    }
    ASSERT_FALSE(written.empty());
    platform::note_failure("Disk full", {FailureSubject::file, "writing to member", "D:\\BATCH\\A.BAT", ""});
    EXPECT_THAT(host_note_text("quarneld"), testing::HasSubstr("\nquarneld: host path " + written + " ("));
}

// A folder that goes away between the open that finds the name missing and the create: DOS's
// create answers a missing path, and the note gives the create's own error.
TEST_F(HostFailureNote, AFolderGoneBeforeTheCreateIsAMissingPath) {
    make_directory("d/BATCH");
    const platform::DosOpenAnswer missing = platform::dos_open("D:\\BATCH\\A.BAT", platform::OpenAccess::write);
    ASSERT_EQ(missing.status.error, platform::dos_error::file_not_found);
    fs::remove(host("d/BATCH"));
    const platform::DosOpenAnswer created = platform::dos_create("D:\\BATCH\\A.BAT");
    EXPECT_EQ(created.status.error, platform::dos_error::path_not_found);
    platform::note_failure("Path not found", {FailureSubject::file, "opening member", "D:\\BATCH\\A.BAT", ""});
    EXPECT_THAT(host_note_text("quarneld"),
                testing::EndsWith("/BATCH/A.BAT (DOS_DRIVE_D=" + drive_d() + "): No such file or directory\n"));
}

TEST_F(HostFailureNote, OnlyTheFirstFailureIsNotedAndControlBytesShowAsEscapes) {
    platform::note_failure("Bad file name",
                           {FailureSubject::none, "checking the path of member", "D:\\BATCH\\A\nB\x01", "x"});
    platform::note_failure("Disk full", {FailureSubject::file, "closing member", "D:\\BATCH\\C.BAT", ""});
    EXPECT_EQ(host_note_text("quarneld"),
              "quarneld: Bad file name while checking the path of member 'D:\\BATCH\\A'$'\\n''B'$'\\001'; x\n");
}

// A snapshot of every entry beneath a folder, with each file's bytes.
std::string picture_of(const fs::path& folder) {
    std::string picture;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        picture += entry.path().string() +
                   (entry.is_directory() ? "/" : "=" + test_support::read_whole_file(entry.path())) + "\n";
    }
    return picture;
}

struct HintRow {
    const char* name;
    std::string folder;  // the drive's directory, beneath the working directory
    bool absolute;       // the variable names it by its absolute path
};

void PrintTo(const HintRow& row, std::ostream* out) { *out << row.name; }

const HintRow hint_rows[] = {
    {"Plain", "c", false},
    {"LeadingDash", "-ew", false},
    {"OptionsEnd", "--", false},
    {"DashAbsolute", "-ew", true},
    {"SingleQuote", "it's here", false},
    {"DoubleQuote", "say \"x\"", false},
    {"CommandSubstitution", "$(touch PWNED)", false},
    {"Backticks", "`touch PWNED`", false},
    {"Blanks", "a  b ", false},
    {"Tab", "a\tb", true},
    {"LineFeed", "a\nconvert it first: rm -rf x", false},
    {"NotUtf8", "caf\xe9\xff", false},
    {"TitleSequence", "\x1b]2;PWNED\a", true},
    {"PrintfSpecials", "%s%n\\x", false},
    {"Utf8Name", "caf\xc3\xa9", false},
};

class LineFeedHint : public HostFailureNote, public testing::WithParamInterface<HintRow> {
protected:
    void SetUp() override {
        HostFailureNote::SetUp();
        ASSERT_EQ(getcwd(working_, sizeof working_), working_);
        ASSERT_EQ(chdir(top_.c_str()), 0);
    }
    void TearDown() override {
        (void)chdir(working_);
        unsetenv("LC_ALL");
        platform::host::reset_host_machine();
        HostFailureNote::TearDown();
    }

    char working_[4096]{};
};

// The hint is one line that shows nothing the terminal would take as a control, and the command in
// it, run by the shell as given, converts the collection and changes nothing else.
TEST_P(LineFeedHint, ConvertsTheCollectionAndNothingElse) {
    const HintRow& row = GetParam();
    for (const char* locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        setenv("LC_ALL", locale, 1);
        platform::host::reset_host_machine();
        make_file(row.folder + "/BATFILES", "START A.BAT\nECHO a\nEND A\n");
        setenv("DOS_DRIVE_C", row.absolute ? host(row.folder).c_str() : row.folder.c_str(), 1);
        const platform::DosOpenAnswer opened = platform::dos_open("C:\\BATFILES", platform::OpenAccess::read);
        ASSERT_TRUE(opened.status.ok());
        platform::note_bare_line_feeds("C:\\BATFILES");
        ASSERT_TRUE(platform::dos_close(opened.handle).ok());
        const std::string text = host_note_text("quarneld");
        ASSERT_THAT(text, testing::EndsWith("\n"));
        EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
        for (const char c : text.substr(0, text.size() - 1)) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7f && (byte < 0x80 || std::string(locale) == "C.UTF-8"))
                << "a byte the terminal would not show: " << text;
        }
        const std::string lead = "convert it first: ";
        const std::size_t at = text.find(lead);
        ASSERT_NE(at, std::string::npos) << text;
        const std::string command = text.substr(at + lead.size(), text.size() - at - lead.size() - 1);
        EXPECT_THAT(command, testing::StartsWith("sed -i 's/\\r*$/\\r/' "));
        const std::string before = picture_of(top_);
        const bool root_collection = fs::exists("/BATFILES");
        const test_support::ProcessResult result = test_support::run_process({"/bin/sh", "-c", command}, {}, top_);
        EXPECT_EQ(result.exit_code, 0) << command << "\n" << result.errors;
        EXPECT_EQ(file_content(row.folder + "/BATFILES"), "START A.BAT\r\nECHO a\r\nEND A\r\n") << command;
        std::string expected = before;
        const std::string collection_line = host(row.folder + "/BATFILES").string() + "=";
        const std::size_t line = expected.find(collection_line + "START A.BAT\nECHO a\nEND A\n\n");
        ASSERT_NE(line, std::string::npos);
        expected.replace(line + collection_line.size(), std::string("START A.BAT\nECHO a\nEND A\n").size(),
                         "START A.BAT\r\nECHO a\r\nEND A\r\n");
        EXPECT_EQ(picture_of(top_), expected) << "the command changed something else: " << command;
        EXPECT_EQ(fs::exists("/BATFILES"), root_collection) << command;
        fs::remove_all(host(row.folder));
    }
}

INSTANTIATE_TEST_SUITE_P(HostFailureNote, LineFeedHint, testing::ValuesIn(hint_rows),
                         [](const testing::TestParamInfo<HintRow>& info) { return info.param.name; });

}  // namespace
