// The host's note beside a failure report: the host error of the last failure answer, the host
// path of a DOS path as the host spells it, and the hint about line feeds with a command that works.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/failure_note.h"
#include "platform/host/host_machine_run.h"
#include "platform/host/host_failure_note.h"
#include "platform/host/host_drives.h"
#include "support/process.h"

namespace {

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
    platform::host::note_host_error(EACCES);
    platform::host::settle_failure_answer();
    platform::host::settle_failure_answer();
    platform::note_failure("Path not found", {FailureSubject::file, "opening member", "D:\\BATCH\\A.BAT", ""});
    EXPECT_THAT(host_note_text("quarneld"), testing::EndsWith("/BATCH/A.BAT (DOS_DRIVE_D=" + drive_d() + ")\n"))
        << "the file exists as far as it goes, and the last answer had no host error";
}

// The host path takes each name as the host spells it, found without regard to case, and the walk
// says which name is missing.
TEST_F(HostFailureNote, TheHostPathIsSpelledAsOnTheHostUpToTheMissingName) {
    make_directory("d/batch");
    platform::note_failure("Path not found",
                           {FailureSubject::file, "opening member", "D:\\BATCH\\SUB\\A.BAT", ""});
    EXPECT_THAT(host_note_text("quarneld"), testing::EndsWith("\nquarneld: host path " + drive_d() +
                                                              "/batch/SUB/A.BAT (DOS_DRIVE_D=" + drive_d() +
                                                              "): No such file or directory\n"));
}

TEST_F(HostFailureNote, OnlyTheFirstFailureIsNotedAndControlBytesShowAsEscapes) {
    platform::note_failure("Bad file name",
                           {FailureSubject::none, "checking the path of member", "D:\\BATCH\\A\nB\x01", "x"});
    platform::note_failure("Disk full", {FailureSubject::file, "closing member", "D:\\BATCH\\C.BAT", ""});
    EXPECT_EQ(host_note_text("quarneld"),
              "quarneld: Bad file name while checking the path of member D:\\BATCH\\A\\nB\\x01; x\n");
}

// The hint's command, run by the shell as given, converts the collection, also in a folder whose
// name needs quoting.
TEST_F(HostFailureNote, TheLineFeedHintGivesACommandThatConvertsTheCollection) {
    make_file("it's here/BATFILES", "START A.BAT\nECHO a\nEND A\n");
    setenv("DOS_DRIVE_C", host("it's here").c_str(), 1);
    platform::note_bare_line_feeds("C:\\BATFILES");
    const std::string text = host_note_text("quarneld");
    const std::string lead =
        "quarneld: C:\\BATFILES has line feeds but no carriage return, so it is one single line; "
        "convert it first: ";
    ASSERT_THAT(text, testing::StartsWith(lead));
    const std::string command = text.substr(lead.size(), text.size() - lead.size() - 1);
    EXPECT_EQ(test_support::run_process({"/bin/sh", "-c", command}, {}, top_).exit_code, 0) << command;
    EXPECT_EQ(file_content("it's here/BATFILES"), "START A.BAT\r\nECHO a\r\nEND A\r\n");
}

}  // namespace
