// How DOS paths find host files: the drive map, case-insensitive names, DOS's name rules and the
// drive's directory as a boundary that no path crosses.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "dos_paths.h"
#include "files/host_paths.h"
#include "platform/files.h"
#include "platform/host/host_machine_run.h"
#include "platform/host/files/host_files_internal.h"
#include "support/file_system_watches.h"
#include "support/kernel_beneath.h"
#include "tests/platform/host/host_drives.h"

namespace {

using host_test::HostDrives;
using platform::OpenAccess;

struct OpenCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;  // host path, content
    const char* path;
    std::uint16_t error;  // 0: opens
    const char* content;  // what the opened file holds
};

void PrintTo(const OpenCase& row, std::ostream* out) { *out << row.name; }

class OpenPath : public HostDrives, public testing::WithParamInterface<OpenCase> {};

TEST_P(OpenPath, FindsTheEntryOrAnswersAsDos) {
    const OpenCase& row = GetParam();
    for (const auto& [path, content] : row.files) {
        if (std::string_view(path).ends_with('/')) {
            make_directory(path);
        } else {
            make_file(path, content);
        }
    }
    const platform::DosOpenAnswer answer = platform::dos_open(row.path, OpenAccess::read);
    ASSERT_EQ(answer.status.error, row.error);
    if (row.error == 0) {
        EXPECT_EQ(read_through_dos(answer.handle), row.content);
        EXPECT_TRUE(platform::dos_close(answer.handle).ok());
    } else {
        EXPECT_EQ(platform::dos_extended_error().code, row.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    HostPaths, OpenPath,
    testing::Values(
        OpenCase{"LowerCaseHostName", {{"c/batfiles", "low"}}, "C:\\BATFILES", 0, "low"},
        OpenCase{"MixedCaseOnBothSides", {{"c/BatFiles", "mixed"}}, "c:\\batFILES", 0, "mixed"},
        OpenCase{"LowerCaseDirectory", {{"d/Batch/MEMBER.bat", "m"}}, "D:\\batch\\Member.BAT", 0, "m"},
        OpenCase{"ExactSpellingWins", {{"c/foo", "lower"}, {"c/FOO", "upper"}}, "C:\\foo", 0, "upper"},
        OpenCase{"NoDriveMeansC", {{"c/BATFILES", "c"}}, "BATFILES", 0, "c"},
        OpenCase{"DriveWithoutSeparator", {{"c/BATFILES", "c"}}, "C:BATFILES", 0, "c"},
        OpenCase{"ForwardSlashSeparates", {{"d/BATCH/X", "x"}}, "D:/BATCH/X", 0, "x"},
        OpenCase{"LongExtensionIsCut", {{"c/BATFILES.TEX", "t"}}, "C:\\BATFILES.TEXT", 0, "t"},
        OpenCase{"LongBaseIsCut", {{"c/ABCDEFGH", "t"}}, "C:\\ABCDEFGHIJ", 0, "t"},
        OpenCase{"DotDotWithinTheDrive", {{"c/SUB/", ""}, {"c/BATFILES", "up"}}, "C:\\SUB\\..\\BATFILES", 0, "up"},
        OpenCase{"HostNameThatIsNoDosName", {{"c/verylongname", ""}}, "C:\\VERYLONG", 2, ""},
        OpenCase{"MissingFile", {}, "C:\\NOSUCH", 2, ""}, OpenCase{"MissingDirectory", {}, "D:\\NOSUCH\\X", 3, ""},
        OpenCase{"FileOnTheWay", {{"d/BATCH/X", ""}}, "D:\\BATCH\\X\\Y", 3, ""},
        OpenCase{"Directory", {{"d/BATCH/", ""}}, "D:\\BATCH", 5, ""},
        OpenCase{"TrailingSeparator", {{"d/BATCH/", ""}}, "D:\\BATCH\\", 3, ""},
        OpenCase{"DotDotAboveTheRoot", {{"c/BATFILES", ""}}, "C:\\..\\c\\BATFILES", 3, ""},
        OpenCase{"DotDotAboveTheRootLater", {{"c/SUB/", ""}}, "C:\\SUB\\..\\..\\X", 3, ""},
        OpenCase{"NameDosRefuses", {{"c/A|B", ""}}, "C:\\A|B", 2, ""},
        OpenCase{"DirectoryNameDosRefuses", {}, "C:\\A+B\\X", 3, ""},
        // A device is known in every directory, so a host directory of its name is never entered.
        OpenCase{"DirectoryNamedAsADevice", {{"c/CON/X", "x"}}, "C:\\CON\\X", 3, ""},
        OpenCase{"DirectoryNamedAsADeviceWithExtension", {{"c/nul.dir/X", "x"}}, "C:\\NUL.DIR\\X", 3, ""}),
    [](const testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

class CreatePath : public HostDrives {};

TEST_F(CreatePath, NewFileGetsTheNameDosStores) {
    make_directory("d/batch");
    const platform::DosOpenAnswer answer = platform::dos_create("D:\\BATCH\\longfilename.text");
    ASSERT_TRUE(answer.status.ok());
    ASSERT_TRUE(platform::dos_close(answer.handle).ok());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(host("d/batch"))) {
        names.push_back(entry.path().filename());
    }
    EXPECT_EQ(names, std::vector<std::string>{"LONGFILE.TEX"});
}

TEST_F(CreatePath, ExistingFileInOtherCaseIsCutNotDoubled) {
    make_file("d/batch/x.bat", "old contents");
    const platform::DosOpenAnswer answer = platform::dos_create("D:\\BATCH\\X.BAT");
    ASSERT_TRUE(answer.status.ok());
    ASSERT_TRUE(platform::dos_close(answer.handle).ok());
    EXPECT_EQ(file_content("d/batch/x.bat"), "");
    EXPECT_FALSE(std::filesystem::exists(host("d/batch/X.BAT")));
}

TEST_F(CreatePath, RefusalsAnswerAsDos) {
    make_directory("d/BATCH/SUB");
    make_file("d/BATCH/RO", "keep", 0444);
    const struct {
        const char* path;
        std::uint16_t error;
    } rows[] = {
        {"D:\\BATCH\\SUB", 5},  // a directory
        {"D:\\BATCH\\RO", 5},   // read-only, even for root
        {"D:\\NOSUCH\\X", 3},   // missing directory
        {"D:\\BATCH\\A<B", 3},  // a name DOS refuses
        {"D:\\BATCH\\", 3},     // no name at all
    };
    for (const auto& row : rows) {
        EXPECT_EQ(platform::dos_create(row.path).status.error, row.error) << row.path;
    }
    EXPECT_EQ(file_content("d/BATCH/RO"), "keep");
}

TEST_F(CreatePath, FileMadeByAnotherProgramAfterALookUpIsFound) {
    make_directory("d/BATCH");
    const platform::DosOpenAnswer made = platform::dos_create("D:\\BATCH\\FIRST");
    ASSERT_TRUE(made.status.ok());
    ASSERT_TRUE(platform::dos_close(made.handle).ok());
    EXPECT_EQ(platform::dos_open("D:\\BATCH\\OTHER", OpenAccess::read).status.error, 2);
    make_file("d/BATCH/other", "theirs");
    const platform::DosOpenAnswer answer = platform::dos_open("D:\\BATCH\\OTHER", OpenAccess::read);
    ASSERT_TRUE(answer.status.ok());
    EXPECT_EQ(read_through_dos(answer.handle), "theirs");
    EXPECT_TRUE(platform::dos_close(answer.handle).ok());
}

// The drive's directory is a boundary: symbolic links may lead within it, never out of it.
struct LinkCase {
    const char* name;
    bool kernel_beneath;  // the kernel resolves beneath the root (else no link is followed)
    const char* link;     // host path of the link, beneath the temporary folder
    const char* target;
    const char* path;
    std::uint16_t error;
};

void PrintTo(const LinkCase& row, std::ostream* out) { *out << row.name; }

class SymbolicLink : public HostDrives, public testing::WithParamInterface<LinkCase> {};

TEST_P(SymbolicLink, StaysInsideTheDrive) {
    const LinkCase& row = GetParam();
    if (row.kernel_beneath && !test_support::kernel_resolves_beneath()) {
        GTEST_SKIP() << test_support::no_kernel_beneath;
    }
    platform::host::file_tuning().beneath_resolution = row.kernel_beneath;
    make_file("outside/SECRET", "secret");
    make_file("c/SUB/REAL", "real");
    std::filesystem::create_symlink(row.target, host(row.link));
    const platform::DosOpenAnswer answer = platform::dos_open(row.path, OpenAccess::read);
    ASSERT_EQ(answer.status.error, row.error);
    if (answer.status.ok()) {
        EXPECT_EQ(read_through_dos(answer.handle), "real");
        EXPECT_TRUE(platform::dos_close(answer.handle).ok());
    }
}

INSTANTIATE_TEST_SUITE_P(
    HostPaths, SymbolicLink,
    testing::Values(LinkCase{"FileLinkInside", true, "c/ALIAS", "SUB/REAL", "C:\\ALIAS", 0},
                    LinkCase{"DirectoryLinkInside", true, "c/DIR", "SUB", "C:\\DIR\\REAL", 0},
                    LinkCase{"FileLinkOutside", true, "c/ALIAS", "../outside/SECRET", "C:\\ALIAS", 5},
                    LinkCase{"AbsoluteLinkOutside", true, "c/ALIAS", "/etc/passwd", "C:\\ALIAS", 5},
                    LinkCase{"DirectoryLinkOutside", true, "c/DIR", "../outside", "C:\\DIR\\SECRET", 5},
                    LinkCase{"NoFollowFileLinkInside", false, "c/ALIAS", "SUB/REAL", "C:\\ALIAS", 5},
                    LinkCase{"NoFollowFileLinkOutside", false, "c/ALIAS", "../outside/SECRET", "C:\\ALIAS", 5},
                    // A directory link on the way is a link not followed, as with the kernel's
                    // resolution, not a missing path.
                    LinkCase{"NoFollowDirectoryLinkInside", false, "c/DIR", "SUB", "C:\\DIR\\REAL", 5},
                    LinkCase{"NoFollowDirectoryLinkFurtherIn", false, "c/SUB/UP", "..", "C:\\SUB\\UP\\SUB\\REAL",
                             5},
                    LinkCase{"NoFollowDirectoryLinkOutside", false, "c/DIR", "../outside", "C:\\DIR\\SECRET", 5}),
    [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

// The plan of a path, made before any machine is asked: the drive (the current one, C, when none
// is named), the walk from the root for a relative path too, and whether it is plain, so that the
// path spelled as DOS stores it names the entry.
TEST(DosPathPlan, GivesTheDriveTheWalkAndWhetherThePathIsPlain) {
    const struct {
        const char* path;
        std::uint8_t drive;
        std::size_t steps;
        platform::LastName last;
        bool plain;
        bool refused;
    } rows[] = {
        {"D:\\BATCH\\m1.bat", 3, 1, platform::LastName::entry, true, false},
        {"BATCH\\M1.BAT", 2, 1, platform::LastName::entry, true, false},
        {"a:/x/y/Z", 0, 2, platform::LastName::entry, true, false},
        {"D:\\SUB\\..\\M1.BAT", 3, 2, platform::LastName::entry, false, false},
        {"D:\\BATCH\\", 3, 1, platform::LastName::none, false, false},
        {"D:\\BATCH\\NUL", 3, 1, platform::LastName::device, false, false},
        {"D:\\BATCH\\A*.BAT", 3, 1, platform::LastName::bad_name, false, false},
        {"D:\\..\\M1.BAT", 3, 0, platform::LastName::none, false, true},
    };
    for (const auto& row : rows) {
        const platform::DosPathPlan plan = platform::plan_dos_path(row.path, 2);
        EXPECT_EQ(plan.drive, row.drive) << row.path;
        EXPECT_EQ(plan.walk.refused, row.refused) << row.path;
        EXPECT_EQ(plan.plain, row.plain) << row.path;
        if (!row.refused) {
            EXPECT_EQ(plan.walk.steps.size(), row.steps) << row.path;
            EXPECT_EQ(plan.walk.last, row.last) << row.path;
        }
    }
    EXPECT_EQ(platform::plan_dos_path("D:\\BATCH\\m1.bat", 2).walk.name, "M1.BAT");
}

// The host keeps the last path's plan, and plans only the last name of a path whose way is the
// same: in any order, each kept plan is the plan made afresh.
TEST_F(HostDrives, KeptPlanIsThePlanMadeAfresh) {
    // Each path of another last name's kind follows a plain one of the same way.
    const char* paths[] = {
        "D:\\BATCH\\M1.BAT",
        "D:\\BATCH\\M2.BAT",
        "D:\\BATCH\\..",
        "D:\\BATCH\\M1",
        "D:\\BATCH\\NUL",
        "D:\\BATCH\\M1",
        "D:\\BATCH\\A*",
        "D:\\BATCH\\M1",
        "D:\\BATCH\\",
        "D:\\BATCH\\m3.bat",
        "d:\\BATCH\\M1.BAT",
        "D:/BATCH/M4",
        "E:\\BATCH\\M5",
        "BATCH\\M6",
        "D:\\X",
        "D:\\..",
        "D:\\X",
        "D:X",
        "D:Y",
        "D:\\A\\B\\C",
        "D:\\A\\B\\..",
        "D:\\A\\B\\D",
        "D:\\A\\B\\D",
    };

    for (const char* path : paths) {
        const platform::host::PathPlan& kept = platform::host::plan_path(path);
        const platform::DosPathPlan fresh = platform::plan_dos_path(path, 2);
        EXPECT_EQ(kept.drive, fresh.drive) << path;
        EXPECT_EQ(kept.plain, fresh.plain) << path;
        EXPECT_EQ(kept.walk.refused, fresh.walk.refused) << path;
        EXPECT_EQ(kept.walk.last, fresh.walk.last) << path;
        EXPECT_EQ(kept.walk.name, fresh.walk.name) << path;
        EXPECT_EQ(kept.walk.device, fresh.walk.device) << path;
        ASSERT_EQ(kept.walk.steps.size(), fresh.walk.steps.size()) << path;
        std::string stored;
        for (std::size_t index = 0; index < fresh.walk.steps.size(); ++index) {
            EXPECT_EQ(kept.walk.steps[index].kind, fresh.walk.steps[index].kind) << path;
            EXPECT_EQ(kept.walk.steps[index].name, fresh.walk.steps[index].name) << path;
            stored += fresh.walk.steps[index].name + "/";
        }
        EXPECT_EQ(kept.stored_relative_path, fresh.plain ? stored + fresh.walk.name : "") << path;
    }
}

// Paths looked up one after the other, each close to the one before it, must each find their own
// entry: the same length, one the start of another, back to an earlier one, another drive.
class PathSequence : public HostDrives {};

TEST_F(PathSequence, EachPathFindsItsOwnEntry) {
    make_file("c/A.TXT", "a");
    make_file("c/B.TXT", "b");
    make_file("c/A.TX", "short");
    make_file("c/SUB/A.TXT", "sub");
    const struct {
        const char* path;
        std::uint16_t error;
        const char* content;
    } rows[] = {
        {"C:\\A.TXT", 0, "a"},     {"C:\\B.TXT", 0, "b"},        {"C:\\A.TX", 0, "short"},
        {"C:\\A.TXT", 0, "a"},     {"C:\\SUB\\A.TXT", 0, "sub"}, {"C:\\SUB\\..\\B.TXT", 0, "b"},
        {"D:\\SUB\\A.TXT", 3, ""}, {"C:\\SUB\\A.TXT", 0, "sub"}, {"D:\\A.TXT", 2, ""},
        {"C:\\A.TXT", 0, "a"},
    };
    for (const auto& row : rows) {
        const platform::DosOpenAnswer answer = platform::dos_open(row.path, OpenAccess::read);
        ASSERT_EQ(answer.status.error, row.error) << row.path;
        if (row.error == 0) {
            EXPECT_EQ(read_through_dos(answer.handle), row.content) << row.path;
            EXPECT_TRUE(platform::dos_close(answer.handle).ok());
        }
    }
}

// A file just created and closed is kept for an open of its own name only: an open of another
// name for writing gets that other file.
TEST_F(PathSequence, OpenAfterACreateOfAnotherNameGetsItsOwnFile) {
    make_file("d/OTHER.TXT", "other");
    const platform::DosOpenAnswer made = platform::dos_create("D:\\NEW.TXT");
    ASSERT_TRUE(made.status.ok());
    ASSERT_TRUE(platform::dos_close(made.handle).ok());
    const platform::DosOpenAnswer opened = platform::dos_open("D:\\OTHER.TXT", OpenAccess::write);
    ASSERT_TRUE(opened.status.ok());
    ASSERT_EQ(platform::dos_write(opened.handle, host_test::bytes_of("x")).count, 1);
    ASSERT_TRUE(platform::dos_close(opened.handle).ok());
    EXPECT_EQ(file_content("d/OTHER.TXT"), "xther");
    EXPECT_EQ(file_content("d/NEW.TXT"), "");
}

class DriveMap : public HostDrives {};

TEST_F(DriveMap, VariableIsReadAtEveryOpen) {
    make_file("c/BATFILES", "first");
    make_file("other/BATFILES", "second");
    const platform::DosOpenAnswer first = platform::dos_open("C:\\BATFILES", OpenAccess::read);
    setenv("DOS_DRIVE_C", host("other").c_str(), 1);
    const platform::DosOpenAnswer second = platform::dos_open("C:\\BATFILES", OpenAccess::read);
    ASSERT_TRUE(first.status.ok());
    ASSERT_TRUE(second.status.ok());
    EXPECT_EQ(read_through_dos(first.handle), "first");
    EXPECT_EQ(read_through_dos(second.handle), "second");
    EXPECT_TRUE(platform::dos_close(first.handle).ok());
    EXPECT_TRUE(platform::dos_close(second.handle).ok());
}

TEST_F(DriveMap, DriveWithoutVariableIsTheWorkingDirectory) {
    make_file("work/BATFILES", "here");
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(host("work"));
    unsetenv("DOS_DRIVE_C");
    const platform::DosOpenAnswer answer = platform::dos_open("C:\\BATFILES", OpenAccess::read);
    std::filesystem::current_path(saved);
    ASSERT_TRUE(answer.status.ok());
    EXPECT_EQ(read_through_dos(answer.handle), "here");
    EXPECT_TRUE(platform::dos_close(answer.handle).ok());
}

TEST_F(DriveMap, DriveWhoseDirectoryIsMissingIsUnknown) {
    setenv("DOS_DRIVE_Q", host("nowhere").c_str(), 1);
    EXPECT_EQ(platform::dos_current_directory(17).status.error, platform::dos_error::invalid_drive);
    EXPECT_EQ(platform::dos_open("Q:\\X", OpenAccess::read).status.error, 3);
    unsetenv("DOS_DRIVE_Q");
    EXPECT_EQ(platform::dos_current_directory(27).status.error, platform::dos_error::invalid_drive);
}

TEST_F(DriveMap, EveryDriveStandsAtItsRoot) {
    EXPECT_EQ(platform::dos_current_drive(), 2);
    for (const std::uint8_t drive : {0, 3, 4}) {
        const platform::DosDirectoryAnswer answer = platform::dos_current_directory(drive);
        EXPECT_TRUE(answer.status.ok());
        EXPECT_EQ(answer.directory, "");
    }
}

// The directory index in each of its ways of proving a listing current: watched for changes, and
// trusted by the directory's change time alone (network file systems, FUSE, overlays).
struct IndexMode {
    const char* name;
    bool watches;
};

void PrintTo(const IndexMode& mode, std::ostream* out) { *out << mode.name; }

class DirectoryIndex : public HostDrives, public testing::WithParamInterface<IndexMode> {
protected:
    void SetUp() override {
        HostDrives::SetUp();
        platform::host::file_tuning().directory_watches = GetParam().watches;
    }

    // What an open of D:\BATCH\<dos_name> finds: the content of the file, or "" when it is missing.
    static std::string found(const std::string& dos_name) {
        const platform::DosOpenAnswer answer = platform::dos_open("D:\\BATCH\\" + dos_name, OpenAccess::read);
        if (!answer.status.ok()) {
            EXPECT_EQ(answer.status.error, 2) << dos_name;
            return "";
        }
        std::string content = read_through_dos(answer.handle);
        EXPECT_TRUE(platform::dos_close(answer.handle).ok());
        return content;
    }
};

// Another program changes the directory between the look-ups, as fast as it can, so that many
// changes fall within one time stamp step: files made, removed and renamed to other spellings,
// the whole directory replaced by another (which may get the same inode number), and files of
// this program made beside them. Every look-up must find what is there, as a look-up without any
// index would.
TEST_P(DirectoryIndex, AnswersAsReadingTheDirectoryWould) {
    const std::vector<std::string> spellings[] = {{"alpha", "Alpha", "ALPHA", "alPHA"}, {"beta", "Beta", "bETA"}};
    const std::string dos_names[] = {"ALPHA", "BETA"};
    std::string present[2];  // the host spelling of each name, or ""
    std::mt19937 random(20261221);
    make_directory("d/BATCH");
    int own_files = 0;
    for (int step = 0; step < 300; ++step) {
        const std::size_t which = random() % 2;
        const std::vector<std::string>& names = spellings[which];
        std::string& spelling = present[which];
        switch (random() % 5) {
            case 0:  // made, or made anew in another spelling
                if (!spelling.empty()) {
                    std::filesystem::remove(host("d/BATCH/" + spelling));
                }
                spelling = names[random() % names.size()];
                make_file("d/BATCH/" + spelling, spelling);
                break;
            case 1:  // removed
                if (!spelling.empty()) {
                    std::filesystem::remove(host("d/BATCH/" + spelling));
                    spelling.clear();
                }
                break;
            case 2:  // renamed to another spelling, content and all
                if (!spelling.empty()) {
                    const std::string next = names[random() % names.size()];
                    std::filesystem::rename(host("d/BATCH/" + spelling), host("d/BATCH/" + next));
                    test_support::write_whole_file(host("d/BATCH/" + next), next);
                    spelling = next;
                }
                break;
            case 3:  // the directory replaced by another with the same files but one
                std::filesystem::remove_all(host("d/BATCH"));
                make_directory("d/BATCH");
                present[1 - which].clear();
                if (!spelling.empty()) {
                    make_file("d/BATCH/" + spelling, spelling);
                }
                break;
            default: {  // a file of this program's own
                const platform::DosOpenAnswer made =
                    platform::dos_create("D:\\BATCH\\OWN" + std::to_string(++own_files));
                ASSERT_TRUE(made.status.ok());
                ASSERT_TRUE(platform::dos_close(made.handle).ok());
                break;
            }
        }
        for (std::size_t name = 0; name < 2; ++name) {
            ASSERT_EQ(found(dos_names[name]), present[name]) << "step " << step;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(HostPaths, DirectoryIndex,
                         testing::Values(IndexMode{"Watched", true}, IndexMode{"ByChangeTime", false}),
                         [](const testing::TestParamInfo<IndexMode>& info) { return info.param.name; });

// A listing read within the time stamp step of the directory's change time is not trusted: a
// file made in the same step leaves the change time as it was.
TEST_P(DirectoryIndex, FileMadeRightAfterTheListingIsFound) {
    make_directory("d/BATCH");
    for (int round = 0; round < 20; ++round) {
        const std::string name = "FILE" + std::to_string(round);
        ASSERT_EQ(found(name), "");
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        make_file("d/BATCH/" + lower, lower);
        ASSERT_EQ(found(name), lower);
    }
}

}  // namespace

namespace {

// What another program does to the output folder between two members, with D:\<folder> the
// folder the members go to.
struct FolderChange {
    const char* name;
    const char* folder;  // the members' folder beneath D:, in host names
    std::function<void(const std::filesystem::path& drive)> change;
};

void PrintTo(const FolderChange& row, std::ostream* out) { *out << row.name; }

// The splitter's way to write a member: an open for writing that finds nothing, the create, its
// close, the open again, the write and the close. Gives each answer's error in turn, up to the
// first refusal.
std::vector<std::uint16_t> write_member(const std::string& dos_path, std::string_view content) {
    std::vector<std::uint16_t> answers;
    platform::DosOpenAnswer opened = platform::dos_open(dos_path, OpenAccess::write);
    answers.push_back(opened.status.error);
    if (!opened.status.ok()) {
        const platform::DosOpenAnswer created = platform::dos_create(dos_path);
        answers.push_back(created.status.error);
        if (!created.status.ok()) {
            return answers;
        }
        answers.push_back(platform::dos_close(created.handle).error);
        opened = platform::dos_open(dos_path, OpenAccess::write);
        answers.push_back(opened.status.error);
        if (!opened.status.ok()) {
            return answers;
        }
    }
    answers.push_back(platform::dos_write(opened.handle, host_test::bytes_of(content)).status.error);
    answers.push_back(platform::dos_close(opened.handle).error);
    return answers;
}

// Every regular file beneath the drive, with its content, and every link with its target.
std::vector<std::string> tree_of(const std::filesystem::path& drive) {
    std::vector<std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(drive)) {
        const std::string name = std::filesystem::relative(entry.path(), drive).string();
        if (entry.is_symlink()) {
            tree.push_back(name + " -> " + std::filesystem::read_symlink(entry.path()).string());
        } else if (entry.is_regular_file()) {
            tree.push_back(name + ": " + test_support::read_whole_file(entry.path()));
        } else {
            tree.push_back(name + "/");
        }
    }
    std::sort(tree.begin(), tree.end());
    return tree;
}

class HeldFolder : public HostDrives, public testing::WithParamInterface<FolderChange> {
protected:
    // Writes two members with the change between them, and gives every answer and the drive's
    // tree afterwards.
    std::pair<std::vector<std::uint16_t>, std::vector<std::string>> run_with_change(bool watches) {
        platform::host::reset_host_machine();
        platform::host::file_tuning().directory_watches = watches;
        std::filesystem::remove_all(host("d"));
        make_directory(std::string("d/") + GetParam().folder);
        std::string dos_folder = std::string("D:\\") + GetParam().folder;
        std::replace(dos_folder.begin(), dos_folder.end(), '/', '\\');
        std::vector<std::uint16_t> answers = write_member(dos_folder + "\\FIRST.BAT", "first");
        for (const std::uint16_t answer : write_member(dos_folder + "\\SECOND.BAT", "second")) {
            answers.push_back(answer);
        }
        // The hold is what the change must not fool: held only where the kernel resolves
        // beneath a directory (qemu-user before 9 does not) and the file system lets watches see
        // every change (FUSE or NFS does not); a kind of file system these tests do not
        // know is left to the host.
        const test_support::WatchedChanges watched = test_support::file_system_kind(host("d")).watched;
        if (watched != test_support::WatchedChanges::unknown) {
            EXPECT_EQ(platform::host::holds_a_folder(), watches && test_support::kernel_resolves_beneath() &&
                                                            watched == test_support::WatchedChanges::every);
        }
        GetParam().change(host("d"));
        for (const std::uint16_t answer : write_member(dos_folder + "\\THIRD.BAT", "third")) {
            answers.push_back(answer);
        }
        platform::host::reset_host_machine();
        return {answers, tree_of(host("d"))};
    }
};

// The folder the members go to is held after the first member, and the next members rely on the
// hold instead of looking at the folder. Whatever another program does to the folder or the way
// to it between two members, the next member must land where DOS's path names, and every answer
// must be the one given without the hold (no watches, so nothing is held).
TEST_P(HeldFolder, NextMemberLandsWhereThePathNamesNow) {
    const auto [held_answers, held_tree] = run_with_change(true);
    const auto [plain_answers, plain_tree] = run_with_change(false);
    EXPECT_EQ(held_answers, plain_answers);
    EXPECT_EQ(held_tree, plain_tree);
    for (const std::string& entry : held_tree) {
        EXPECT_FALSE(entry.starts_with("OLD") && entry.find("THIRD") != std::string::npos)
            << "a member went to the folder moved away: " << entry;
    }
}

INSTANTIATE_TEST_SUITE_P(
    HostPaths, HeldFolder,
    testing::Values(FolderChange{"Nothing", "BATCH", [](const std::filesystem::path&) {}},
                    FolderChange{"RenamedAndMadeAgain", "BATCH",
                                 [](const std::filesystem::path& d) {
                                     std::filesystem::rename(d / "BATCH", d / "OLD");
                                     std::filesystem::create_directory(d / "BATCH");
                                 }},
                    FolderChange{"ReplacedByOneHoldingTheNameInOtherCase", "BATCH",
                                 [](const std::filesystem::path& d) {
                                     std::filesystem::rename(d / "BATCH", d / "OLD");
                                     std::filesystem::create_directory(d / "BATCH");
                                     test_support::write_whole_file(d / "BATCH" / "third.bat", "old");
                                 }},
                    FolderChange{"RemovedAndMadeAgain", "BATCH",
                                 [](const std::filesystem::path& d) {
                                     std::filesystem::remove_all(d / "BATCH");
                                     std::filesystem::create_directory(d / "BATCH");
                                 }},
                    FolderChange{"Removed", "BATCH",
                                 [](const std::filesystem::path& d) { std::filesystem::remove_all(d / "BATCH"); }},
                    FolderChange{"ReplacedByALinkToIt", "BATCH",
                                 [](const std::filesystem::path& d) {
                                     std::filesystem::rename(d / "BATCH", d / "OLD");
                                     std::filesystem::create_directory_symlink("OLD", d / "BATCH");
                                 }},
                    FolderChange{"ReplacedByAFile", "BATCH",
                                 [](const std::filesystem::path& d) {
                                     std::filesystem::rename(d / "BATCH", d / "OLD");
                                     test_support::write_whole_file(d / "BATCH", "");
                                 }},
                    FolderChange{"FolderOnTheWayRenamedAndMadeAgain", "TOP/BATCH",
                                 [](const std::filesystem::path& d) {
                                     std::filesystem::rename(d / "TOP", d / "OLD");
                                     std::filesystem::create_directories(d / "TOP" / "BATCH");
                                 }},
                    FolderChange{"FolderOnTheWayReplacedByALink", "TOP/BATCH",
                                 [](const std::filesystem::path& d) {
                                     std::filesystem::rename(d / "TOP", d / "OLD");
                                     std::filesystem::create_directory_symlink("OLD", d / "TOP");
                                 }},
                    FolderChange{"OtherSpellingOfTheFolderMadeBeside", "BATCH",
                                 [](const std::filesystem::path& d) {
                                     std::filesystem::create_directory(d / "batch");
                                 }},
                    FolderChange{"NameInOtherCaseMadeInTheFolder", "BATCH",
                                 [](const std::filesystem::path& d) {
                                     test_support::write_whole_file(d / "BATCH" / "Third.Bat", "old");
                                 }}),
    [](const testing::TestParamInfo<FolderChange>& info) { return info.param.name; });

// The inodes of the directories this process's inotify descriptors watch, as the kernel lists them.
std::vector<ino_t> watched_inodes() {
    std::vector<ino_t> inodes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream info(entry.path());
        std::string line;
        while (std::getline(info, line)) {
            const std::size_t at = line.find(" ino:");
            if (line.starts_with("inotify wd:") && at != std::string::npos) {
                inodes.push_back(static_cast<ino_t>(std::stoull(line.substr(at + 5), nullptr, 16)));
            }
        }
    }
    return inodes;
}

ino_t inode_of(const std::filesystem::path& path) {
    struct stat state {};
    return stat(path.c_str(), &state) == 0 ? state.st_ino : 0;
}

// The held folder's watches on the way to it go with the hold: when a change on the way lets the
// hold go, and when the drive is mapped elsewhere. Every watch the kernel keeps is one the host
// holds.
TEST_F(HostDrives, HeldFolderWatchesGoWithTheHold) {
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path& top)> change;
    } rows[] = {
        {"FolderOnTheWayRenamed",
         [](const std::filesystem::path& top) {
             std::filesystem::rename(top / "d/TOP", top / "d/OLD");
             std::filesystem::create_directories(top / "d/TOP/BATCH");
         }},
        {"DriveMappedElsewhere",
         [](const std::filesystem::path& top) {
             std::filesystem::create_directories(top / "e/TOP/BATCH");
             setenv("DOS_DRIVE_D", (top / "e").c_str(), 1);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        platform::host::reset_host_machine();
        setenv("DOS_DRIVE_D", host("d").c_str(), 1);
        std::filesystem::remove_all(host("d"));
        std::filesystem::remove_all(host("e"));
        make_directory("d/TOP/BATCH");
        write_member("D:\\TOP\\BATCH\\FIRST.BAT", "first");
        write_member("D:\\TOP\\BATCH\\SECOND.BAT", "second");
        if (!platform::host::holds_a_folder()) {
            GTEST_SKIP() << "the folder is not held here (no watches on this file system, or no openat2)";
        }
        // The folder on the way as the hold found it, which no watch may stay on once it is let go.
        const ino_t left_behind = inode_of(host("d/TOP"));
        std::vector<ino_t> watched = watched_inodes();
        ASSERT_NE(std::find(watched.begin(), watched.end(), left_behind), watched.end())
            << "the hold watches the way to the folder";
        row.change(top_);
        EXPECT_EQ(write_member("D:\\TOP\\BATCH\\THIRD.BAT", "third"),
                  (std::vector<std::uint16_t>{2, 0, 0, 0, 0, 0}));
        watched = watched_inodes();
        EXPECT_EQ(std::find(watched.begin(), watched.end(), left_behind), watched.end())
            << "a watch stayed on the old way";
        EXPECT_EQ(watched.size(), platform::host::directory_watch_count());
    }
}

// The look-up answers what a path names and holds nothing: the folder of a member is held by the
// open that found the member missing, once it has answered, when the same folder comes again.
TEST_F(HostDrives, FolderIsHeldByTheOpenAfterItsAnswerNeverByTheLookUp) {
    make_directory("d/BATCH");
    for (const char* path : {"D:\\BATCH\\ONE.BAT", "D:\\BATCH\\TWO.BAT", "D:\\BATCH\\ONE.BAT"}) {
        const platform::host::ResolvedHostPath resolved =
            platform::host::resolve_dos_path(path, platform::PathUse::open,
                                             platform::host::StoredSpelling::missing);
        EXPECT_EQ(resolved.target, platform::PathTarget::missing) << path;
        EXPECT_TRUE(resolved.stored_way) << path;
    }
    EXPECT_FALSE(platform::host::holds_a_folder());
    write_member("D:\\BATCH\\FIRST.BAT", "first");
    write_member("D:\\BATCH\\SECOND.BAT", "second");
    if (!platform::host::holds_a_folder()) {
        GTEST_SKIP() << "the folder is not held here (no watches on this file system, or no openat2)";
    }
    EXPECT_EQ(file_content("d/BATCH/SECOND.BAT"), "second");
}

// An overlay's layers may not be changed beneath it, so every change passes through the overlay,
// whose watches report it: the members' folder is held there too, and a name in other case made
// through the overlay between two members is found, as on any local file system. Runs in a mount
// namespace of its own (the test has a process of its own).
TEST_F(HostDrives, OverlayFolderIsHeldAndItsChangesSeen) {
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "mounting an overlay needs root and unshare -m";
    }
    for (const char* part : {"layers", "layers/lower", "layers/upper", "layers/work", "d"}) {
        std::filesystem::create_directories(host(part));
    }
    const std::string options = "lowerdir=" + host("layers/lower").string() +
                                ",upperdir=" + host("layers/upper").string() +
                                ",workdir=" + host("layers/work").string();
    if (mount("overlay", host("d").c_str(), "overlay", 0, options.c_str()) != 0) {
        GTEST_SKIP() << "this kernel or file system takes no overlay here";
    }
    platform::host::reset_host_machine();
    make_directory("d/BATCH");
    ASSERT_EQ(write_member("D:\\BATCH\\FIRST.BAT", "first"), (std::vector<std::uint16_t>{2, 0, 0, 0, 0, 0}));
    ASSERT_EQ(write_member("D:\\BATCH\\SECOND.BAT", "second"), (std::vector<std::uint16_t>{2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(platform::host::holds_a_folder(), test_support::kernel_resolves_beneath());
    test_support::write_whole_file(host("d/BATCH/third.bat"), "made beside");
    EXPECT_EQ(write_member("D:\\BATCH\\THIRD.BAT", "third"), (std::vector<std::uint16_t>{0, 0, 0}));
    EXPECT_EQ(file_content("d/BATCH/third.bat"), "thirdbeside");  // an open does not cut
    platform::host::reset_host_machine();
    ASSERT_EQ(umount2(host("d").c_str(), MNT_DETACH), 0);
}

// A created member, closed and opened again, is taken over in a held folder two directories deep
// by the hold's watches and a look at the entry alone. Whatever another program does to the way
// or to the entry between that close and the open, every answer and the tree afterwards must be
// those given without the hold (no watches, so every directory on the way is looked at).
TEST_F(HostDrives, KeptMemberInADeepHeldFolderIsOpenedAsThePathNamesIt) {
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path& d)> change;
    } rows[] = {
        {"Nothing", [](const std::filesystem::path&) {}},
        {"WayReplacedByALink",
         [](const std::filesystem::path& d) {
             std::filesystem::rename(d / "TOP", d / "MOVED");
             std::filesystem::create_directory_symlink("MOVED", d / "TOP");
         }},
        {"InnerFolderRenamedAndMadeAgain",
         [](const std::filesystem::path& d) {
             std::filesystem::rename(d / "TOP/BATCH", d / "TOP/OLD");
             std::filesystem::create_directory(d / "TOP/BATCH");
         }},
        {"EntryMovedAwayAndAFileMadeInItsPlace",
         [](const std::filesystem::path& d) {
             std::filesystem::rename(d / "TOP/BATCH/THIRD.BAT", d / "TOP/THIRD.BAT");
             test_support::write_whole_file(d / "TOP/BATCH/THIRD.BAT", "");
         }},
    };
    const auto run = [&](const auto& row, bool watches) {
        platform::host::reset_host_machine();
        platform::host::file_tuning().directory_watches = watches;
        std::filesystem::remove_all(host("d"));
        make_directory("d/TOP/BATCH");
        write_member("D:\\TOP\\BATCH\\FIRST.BAT", "first");
        write_member("D:\\TOP\\BATCH\\SECOND.BAT", "second");
        const bool held = platform::host::holds_a_folder();
        std::vector<std::uint16_t> answers;
        const platform::DosOpenAnswer created = platform::dos_create("D:\\TOP\\BATCH\\THIRD.BAT");
        answers.push_back(created.status.error);
        answers.push_back(platform::dos_close(created.handle).error);
        row.change(host("d"));
        const platform::DosOpenAnswer opened = platform::dos_open("D:\\TOP\\BATCH\\THIRD.BAT", OpenAccess::write);
        answers.push_back(opened.status.error);
        if (opened.status.ok()) {
            answers.push_back(platform::dos_write(opened.handle, host_test::bytes_of("third")).status.error);
            answers.push_back(platform::dos_close(opened.handle).error);
        }
        platform::host::reset_host_machine();
        return std::tuple{held, answers, tree_of(host("d"))};
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto [held, held_answers, held_tree] = run(row, true);
        if (!held) {
            GTEST_SKIP() << "the folder is not held here (no watches on this file system, or no openat2)";
        }
        const auto [unheld, plain_answers, plain_tree] = run(row, false);
        EXPECT_FALSE(unheld);
        EXPECT_EQ(held_answers, plain_answers);
        EXPECT_EQ(held_tree, plain_tree);
    }
}

// A mount over the held folder is the one change no watch reports: the open that relies on the
// hold refuses to cross it, so the next member goes to the folder mounted there, as DOS's path
// names it now. Runs in a mount namespace of its own (the test has a process of its own).
TEST_F(HostDrives, MemberAfterAMountOverTheHeldFolderGoesIntoTheMount) {
    // The namespace first: a descriptor opened before it would still see the mounts of the old one.
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root and unshare -m";
    }
    make_directory("d/BATCH");
    ASSERT_EQ(write_member("D:\\BATCH\\FIRST.BAT", "first"), (std::vector<std::uint16_t>{2, 0, 0, 0, 0, 0}));
    ASSERT_EQ(write_member("D:\\BATCH\\SECOND.BAT", "second"), (std::vector<std::uint16_t>{2, 0, 0, 0, 0, 0}));
    if (!test_support::kernel_resolves_beneath()) {
        GTEST_SKIP() << "the kernel offers no openat2 (qemu-user before 9 lacks it), so no folder is held";
    }
    const test_support::WatchedChanges watched = test_support::file_system_kind(host("d")).watched;
    if (watched == test_support::WatchedChanges::not_all ||
        (watched == test_support::WatchedChanges::unknown && !platform::host::holds_a_folder())) {
        GTEST_SKIP() << test_support::no_hold_on(host("d"));
    }
    ASSERT_TRUE(platform::host::holds_a_folder());
    ASSERT_EQ(mount("tmpfs", host("d/BATCH").c_str(), "tmpfs", 0, "size=1m"), 0);
    test_support::write_whole_file(host("d/BATCH/third.bat"), "mounted");
    EXPECT_EQ(write_member("D:\\BATCH\\THIRD.BAT", "third"), (std::vector<std::uint16_t>{0, 0, 0}));
    EXPECT_EQ(write_member("D:\\BATCH\\FOURTH.BAT", "fourth"), (std::vector<std::uint16_t>{2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(file_content("d/BATCH/third.bat"), "thirded");  // an open does not cut
    EXPECT_EQ(file_content("d/BATCH/FOURTH.BAT"), "fourth");
    platform::host::reset_host_machine();
    ASSERT_EQ(umount2(host("d/BATCH").c_str(), MNT_DETACH), 0);
    EXPECT_EQ(tree_of(host("d")),
              (std::vector<std::string>{"BATCH/", "BATCH/FIRST.BAT: first", "BATCH/SECOND.BAT: second"}));
}

}  // namespace
