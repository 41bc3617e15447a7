// The real splitter on real files: drives C: and D: are temporary directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "support/expect_report.h"
#include "support/failure_report.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_whole_file;
using test_support::write_whole_file;

// The text for a run with one member. Outputs are compared whole, so the leading space and the
// plural after 1 are part of what is expected.
const std::string summary_1 = " 1 batch files in C:\\BATFILES written to D:\\BATCH\\\r\n";

// The two drives are sibling folders, and the program runs in their parent. It therefore reaches
// them through the DOS_DRIVE variables and not through its working directory.
class SplitterEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(c_drive());
        fs::create_directory(d_drive());
        // The program does not make this folder itself: MissingOutputDirectoryIsPathNotFound
        // removes it and expects a refusal.
        fs::create_directory(d_drive() / "BATCH");
    }

    fs::path c_drive() const { return scratch.path() / "c"; }
    fs::path d_drive() const { return scratch.path() / "d"; }
    fs::path batch() const { return d_drive() / "BATCH"; }

    // Replaces the collection and runs the program. Tests that arrange BATFILES in another way, or
    // want none, call run directly.
    test_support::ProcessResult split(const std::string& collection) {
        write_whole_file(c_drive() / "BATFILES", collection);
        return run();
    }

    test_support::ProcessResult run() {
        return test_support::run_process({QUARNELD_PATH},
                                         {{"DOS_DRIVE_C", c_drive().string()},
                                          {"DOS_DRIVE_D", d_drive().string()}},
                                         scratch.path());
    }

    // Keyed by file name, so the order in which the directory is listed does not matter. Comparing
    // the whole map also catches a file that should not be there.
    std::map<std::string, std::string> members() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(batch())) {
            if (entry.is_regular_file()) {
                found[entry.path().filename().string()] = read_whole_file(entry.path());
            }
        }
        return found;
    }

    test_support::TemporaryDirectory scratch;
};

TEST_F(SplitterEndToEnd, SplitsTheExampleCollection) {
    fs::copy_file(fs::path(SOURCE_DIR) / "examples" / "BATFILES", c_drive() / "BATFILES");
    const auto result = run();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, " 4 batch files in C:\\BATFILES written to D:\\BATCH\\\r\n");
    const std::map<std::string, std::string> expected{
        {"AUTOEXEC.BAT", "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\BATCH\r\n"},
        {"BACKUP.BAT", "@ECHO OFF\r\nECHO Backing up the work files...\r\nCOPY C:\\WORK\\*.* A:\\\r\n"},
        {"CLEANUP.BAT", "@ECHO OFF\r\nDEL C:\\TEMP\\*.TMP\r\nECHO Done.\r\n"},
        {"MENU.BAT", "@ECHO OFF\r\nECHO 1. Word processor\r\nECHO 2. Spreadsheet\r\nCHOICE /C:12\r\n"}};
    EXPECT_EQ(members(), expected);
}

TEST_F(SplitterEndToEnd, NamesMatchWithoutRegardToCase) {
    // The BATCH made by SetUp is still empty, so a plain remove is enough. It has to go, or two
    // spellings of the folder would stand side by side.
    fs::remove(batch());
    fs::create_directory(d_drive() / "batch");
    write_whole_file(c_drive() / "batfiles", "START a.bat\r\nx\r\n");
    write_whole_file(d_drive() / "batch" / "a.bat", "old");
    const auto result = run();
    EXPECT_EQ(result.output, summary_1);
    EXPECT_EQ(read_whole_file(d_drive() / "batch" / "a.bat"), "x\r\n") << "the existing file is the member";
    EXPECT_FALSE(fs::exists(d_drive() / "batch" / "A.BAT"));
}

TEST_F(SplitterEndToEnd, NamesBeyondDosDevicesArePlainFiles) {
    // Near misses of device names: LPT1 and CLOCK$ are devices in the report rows below, while
    // LPT4 and CLOCK, without the dollar sign, become files.
    EXPECT_EQ(split("START COM5\r\nx\r\nSTART LPT4\r\ny\r\nSTART CLOCK\r\nz\r\n").output,
              " 3 batch files in C:\\BATFILES written to D:\\BATCH\\\r\n");
    EXPECT_EQ(members(),
              (std::map<std::string, std::string>{{"CLOCK", "z\r\n"}, {"COM5", "x\r\n"}, {"LPT4", "y\r\n"}}));
}

TEST_F(SplitterEndToEnd, NewFilesGetTheDosName) {
    // Names given in lower case come out in capitals. The nine letters of longnames split after
    // the eighth into LONGNAME and S, and the extension text loses its last letter.
    EXPECT_EQ(split("start longnames\r\nx\r\nstart notes.text\r\ny\r\n").output,
              " 2 batch files in C:\\BATFILES written to D:\\BATCH\\\r\n");
    EXPECT_EQ(members(), (std::map<std::string, std::string>{{"LONGNAME.S", "x\r\n"}, {"NOTES.TEX", "y\r\n"}}))
        << "the dot goes in at the ninth character; DOS cuts an extension to three";
}

// A run that ends with a failure report, and what drive D: holds afterwards: a refused member
// leaves nothing behind, and a file that was there stays as it was.
struct ReportRow {
    const char* name;
    void (*prepare)(const fs::path& batch);  // changes the output directory before the run
    // No value differs from an empty string, which would still create a collection file, though an
    // empty one.
    std::optional<std::string> collection;   // none: there is no collection file
    const char* message;
    // Directories are not listed, so DirectoryInAMembersPlaceIsRefused expects an empty map
    // although the directory A.BAT is still there.
    std::map<std::string, std::string> files_after;  // every file of D:, by its path below D:
};

std::ostream& operator<<(std::ostream& out, const ReportRow& row) { return out << row.name; }

// The lambdas capture nothing, which lets them convert to the plain function pointer in ReportRow.
const ReportRow report_rows[] = {
    {"MissingCollectionIsFileNotFound", [](const fs::path&) {}, std::nullopt, "File not found", {}},
    {"ReadOnlyMemberIsRefusedEvenForRoot",
     [](const fs::path& batch) {
         write_whole_file(batch / "A.BAT", "old");
         fs::permissions(batch / "A.BAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     "START A.BAT\r\nx\r\n",
     "Path/File access error",
     {{"BATCH/A.BAT", "old"}}},
    {"DirectoryInAMembersPlaceIsRefused",
     [](const fs::path& batch) { fs::create_directory(batch / "A.BAT"); },
     "START A.BAT\r\nx\r\n",
     "Path/File access error",
     {}},
    {"MissingOutputDirectoryIsPathNotFound",
     [](const fs::path& batch) { fs::remove(batch); },
     "START A.BAT\r\nx\r\n",
     "Path not found",
     {}},
    {"NameClimbingOutOfTheOutputDirectoryIsRefused",
     [](const fs::path&) {},
     "START ..\\ESCAPE.BAT\r\nx\r\n",
     "Bad file name",
     {}},
    {"MissingPrinterTimesOut", [](const fs::path&) {}, "START LPT1\r\nx\r\n", "Device timeout", {}},
    {"ClockDeviceTimesOut", [](const fs::path&) {}, "START CLOCK$\r\nx\r\n", "Device timeout", {}},
    {"ClockDeviceWithExtensionTimesOut",
     [](const fs::path&) {},
     "START clock$.bat\r\nx\r\n",
     "Device timeout",
     {}},
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class SplitterReports : public SplitterEndToEnd, public testing::WithParamInterface<ReportRow> {
protected:
    // Walks the whole of D: and not just BATCH, because ..\ESCAPE.BAT would land one level above
    // it. Keys are relative paths such as BATCH/A.BAT.
    std::map<std::string, std::string> files_of_d() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(d_drive())) {
            if (entry.is_regular_file()) {
                found[fs::relative(entry.path(), d_drive()).string()] = read_whole_file(entry.path());
            }
        }
        return found;
    }
};

TEST_P(SplitterReports, EndWithTheReportAndLeaveDriveDAsItWas) {
    const ReportRow& row = GetParam();
    row.prepare(batch());
    const auto result = row.collection ? split(*row.collection) : run();
    EXPECT_REPORT(result, row.message);
    EXPECT_EQ(files_of_d(), row.files_after);
}

INSTANTIATE_TEST_SUITE_P(SplitterEndToEnd, SplitterReports, testing::ValuesIn(report_rows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SplitterEndToEnd, CollectionLockedByAnotherProcessIsPermissionDenied) {
    write_whole_file(c_drive() / "BATFILES", "START A.BAT\r\n");
    // The pipe orders the two processes: the child writes its byte after it has asked for the
    // lock, and the parent's read waits for that byte before it starts the program.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open((c_drive() / "BATFILES").c_str(), O_RDWR);
        // Zeroed start and length make the lock cover the whole file.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        fcntl(fd, F_SETLK, &lock);
        (void)write(ready[1], "r", 1);
        // The lock lasts as long as its process, so the child sleeps here until it is killed.
        pause();
        _exit(0);
    }
    char signal_byte;
    ASSERT_EQ(read(ready[0], &signal_byte, 1), 1);
    const auto result = run();
    // The holder is killed and reaped before the result is judged, so a wrong report leaves no
    // process behind.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_REPORT(result, "Permission denied");
}

// Lines of every length that meets a boundary: of a DOS block (512 bytes), of two, and of the
// blocks the host reads ahead and gathers (1 MiB), in a collection of more than two such blocks,
// so that lines run on into the next block where they lie and where they do not (the block read
// ahead is read again over the bytes of the last), and members are written over many blocks.
TEST_F(SplitterEndToEnd, LinesOfEveryLengthCrossEveryBlock) {
    // Each line gains a CR and an LF: 510 becomes 512 and fills a DOS block exactly, and 511 put
    // at the start of a block leaves its LF to the next one. 1022 does the same as 510 for two
    // blocks.
    const std::size_t lengths[] = {0, 1, 49, 509, 510, 511, 512, 513, 1021, 1022, 1024, 1025, 4000, 30000};
    std::string collection;
    std::map<std::string, std::string> expected;
    for (int member = 0; member < 24; ++member) {
        const std::string name = "M" + std::to_string(member) + ".BAT";
        collection += "START " + name + "\r\n";
        // The map entry starts empty, and the reference stays valid while the member's lines are
        // added.
        std::string& contents = expected[name];
        for (std::size_t line = 0; line < 40; ++line) {
            // 5 and 14 share no factor, so any 14 lines in a row use each length once, and 40
            // lines use each at least twice. Member 0 begins with 0, 511, 1024 and 1; the member
            // number shifts the start, so the lengths fall at other offsets in each.
            const std::size_t length = lengths[(line * 5 + static_cast<std::size_t>(member)) % std::size(lengths)];
            // The letter changes from line to line, so lines that are swapped or joined wrongly
            // show up in the comparison.
            const std::string text = std::string(length, static_cast<char>('a' + line % 26)) + "\r\n";
            collection += text;
            contents += text;
        }
        // The END line goes into the collection but not into the expected contents.
        collection += "END " + name + "\r\n";
    }
    // Guards the test itself: shorter lengths or fewer members could shrink the collection below
    // two of the 1 MiB blocks, and the crossings would no longer be met.
    ASSERT_GT(collection.size(), std::size_t{2} * 1024 * 1024);
    EXPECT_EQ(split(collection).output, " 24 batch files in C:\\BATFILES written to D:\\BATCH\\\r\n");
    EXPECT_EQ(members(), expected);
}

TEST_F(SplitterEndToEnd, NulTakesAMember) {
    // NUL remains the device with an extension too. Both members count in the summary although no
    // file is written.
    const auto to_nul = split("START NUL\r\nlost\r\nSTART nul.bat\r\nlost too\r\n");
    EXPECT_EQ(to_nul.output, " 2 batch files in C:\\BATFILES written to D:\\BATCH\\\r\n");
    EXPECT_TRUE(members().empty());
}

TEST_F(SplitterEndToEnd, FullDiskIsReported) {
    // A small tmpfs as drive D:, mounted in a private mount namespace of the child.
    const std::string script =
        "mount -t tmpfs -o size=64k tmpfs \"$DOS_DRIVE_D\" && mkdir \"$DOS_DRIVE_D/BATCH\" && exec \"$0\"";
    std::string collection = "START BIG.BAT\r\n";
    // 3000 lines of 72 bytes are 216000 bytes, more than three times the 65536 that size=64k
    // allows.
    for (int i = 0; i < 3000; ++i) {
        collection += std::string(70, 'f') + "\r\n";
    }
    write_whole_file(c_drive() / "BATFILES", collection);
    // Tries the same private mount namespace with a command that does nothing, so that a host
    // which forbids it leads to a skip and not to a wrong report.
    const auto probe =
        test_support::run_process({"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/true"}, {},
                                  scratch.path());
    if (probe.exit_code != 0) {
        GTEST_SKIP() << "mounting a tmpfs is not allowed here, so the full disk cannot be made";
    }
    const auto result =
        test_support::run_process({"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c", script,
                                   QUARNELD_PATH},
                                  {{"DOS_DRIVE_C", c_drive().string()}, {"DOS_DRIVE_D", d_drive().string()}},
                                  scratch.path());
    EXPECT_REPORT(result, "Disk full");
}

}  // namespace
