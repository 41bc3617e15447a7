// The real splitter on file systems that try to trick it: aliases of the collection, links that
// lead a member elsewhere, a file size limit, FIFOs and sockets in a file's place.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/expect_report.h"
#include "support/failure_report.h"
#include "support/kernel_beneath.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_whole_file;
using test_support::write_whole_file;

// The lines of member number n of the collection below.
std::string member_lines(int member) {
    std::string text;
    for (int line = 0; line < 10; ++line) {
        text += "line " + std::to_string(line) + " of member " + std::to_string(member) + "\r\n";
    }
    return text;
}

// A collection of a few kilobytes whose last member is named by the test.
std::string collection_ending_in(const std::string& last_member) {
    // M0.BAT to M19.BAT have no END line: the START line of the next member closes each of them.
    // The tests rely on this when they expect M19.BAT to hold its ten lines and nothing more.
    std::string text;
    for (int member = 0; member < 20; ++member) {
        text += "START M" + std::to_string(member) + ".BAT\r\n" + member_lines(member);
    }
    // The named member comes last, so the splitter has already written twenty good members when it
    // meets the name that must fail.
    text += "START " + last_member + "\r\nwould be written over the collection\r\nEND \r\n";
    return text;
}

// Two folder names that stand in for the drives. They may be equal or lie one inside the other,
// which is how some rows make two DOS paths meet in one host file.
struct Layout {
    std::string c_drive;  // beneath the temporary folder
    std::string d_drive;
};

// A test that needs a limit or a mount passes a shell command that starts the splitter itself; the
// drive variables reach it through the environment the shell hands on.
test_support::ProcessResult run_splitter(const fs::path& folder, const Layout& layout,
                                         const std::vector<std::string>& command = {QUARNELD_PATH}) {
    return test_support::run_process(command,
                                     {{"DOS_DRIVE_C", (folder / layout.c_drive).string()},
                                      {"DOS_DRIVE_D", (folder / layout.d_drive).string()}},
                                     folder);
}

// The collection reached again as a member under another name.
struct AliasCase {
    const char* name;
    Layout layout;
    const char* collection;  // host path of C:\BATFILES beneath the folder
    const char* member;      // the last member's name
    // Runs after the BATCH folder and the collection exist, since a hard link can only be made to
    // a file that is already there. It does nothing where the layout alone makes the alias.
    std::function<void(const fs::path& folder)> make_alias;
};

void PrintTo(const AliasCase& row, std::ostream* out) { *out << row.name; }

class CollectionAlias : public testing::TestWithParam<AliasCase> {
protected:
    test_support::TemporaryDirectory scratch;
};

TEST_P(CollectionAlias, IsFileAlreadyOpenAndTheCollectionStaysWhole) {
    const AliasCase& row = GetParam();
    const fs::path folder = scratch.path();
    // This makes the folder of drive C in every row too: "x" is the parent of "x/BATCH", and
    // "D/BATCH" is itself the C drive of the nested layout.
    fs::create_directories(folder / row.layout.d_drive / "BATCH");
    const std::string collection = collection_ending_in(row.member);
    write_whole_file(folder / row.collection, collection);
    row.make_alias(folder);
    const auto result = run_splitter(folder, row.layout);
    EXPECT_REPORT(result, "File already open");
    EXPECT_EQ(read_whole_file(folder / row.collection), collection);
    EXPECT_EQ(result.output.find("batch files in"), std::string::npos) << "no summary after a failure";
    // M19.BAT stands directly before the alias, so its full text shows that the failure took
    // nothing from the member closed last.
    EXPECT_EQ(read_whole_file(folder / row.layout.d_drive / "BATCH" / "M19.BAT"), member_lines(19))
        << "the members before it are whole";
}

// In the third row no link is needed: drive C is the folder D/BATCH, so C:\BATFILES and
// D:\BATCH\BATFILES are one host file.
INSTANTIATE_TEST_SUITE_P(HostileFiles, CollectionAlias,
                         testing::Values(AliasCase{"SymbolicLink",
                                                   {"x", "x"},
                                                   "x/BATFILES",
                                                   "evil",
                                                   [](const fs::path& folder) {
                                                       // The target is read from the folder that holds the
                                                       // link, so x/BATCH/EVIL leads to x/BATFILES. The
                                                       // link is in capitals while the collection says
                                                       // "evil", so the name must also be matched without
                                                       // regard to case.
                                                       fs::create_symlink("../BATFILES", folder / "x/BATCH/EVIL");
                                                   }},
                                         AliasCase{"HardLink",
                                                   {"x", "x"},
                                                   "x/BATFILES",
                                                   "evil",
                                                   [](const fs::path& folder) {
                                                       // Here both names are equal entries for one inode,
                                                       // with no link to follow and nothing in the path
                                                       // that points at the collection.
                                                       fs::create_hard_link(folder / "x/BATFILES",
                                                                            folder / "x/BATCH/EVIL");
                                                   }},
                                         AliasCase{"DriveInsideTheOutputDirectory",
                                                   {"D/BATCH", "D"},
                                                   "D/BATCH/BATFILES",
                                                   "batfiles",
                                                   [](const fs::path&) {}}),
                         [](const testing::TestParamInfo<AliasCase>& info) { return info.param.name; });

// Drives C and D are separate folders here, so a file of one drive is reached from the other only
// through a link the test makes.
class HostileFiles : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder() / "c");
        fs::create_directories(folder() / "d" / "BATCH");
    }
    fs::path folder() const { return scratch.path(); }
    fs::path d() const { return folder() / "d"; }
    test_support::ProcessResult split(const std::string& collection,
                                      const std::vector<std::string>& command = {QUARNELD_PATH}) {
        // This writes C:\BATFILES afresh before each run. Tests that put a link, a FIFO or a
        // socket in that place call run_splitter directly instead.
        write_whole_file(folder() / "c" / "BATFILES", collection);
        return run_splitter(folder(), {"c", "d"}, command);
    }

    test_support::TemporaryDirectory scratch;
};

// A link that would lead a member out of D:\BATCH\: the member is refused as DOS refuses a
// read-only file, and the file it would have reached keeps its bytes.
struct LinkCase {
    const char* name;
    const char* member;
    const char* target;  // beneath the folder: the file that must stay as it is
    // Runs once both files that say "keep" are written, because the hard link needs its target to
    // exist.
    std::function<void(const fs::path& folder)> make_link;
};

void PrintTo(const LinkCase& row, std::ostream* out) { *out << row.name; }

// HostileFiles already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class MemberLink : public HostileFiles, public testing::WithParamInterface<LinkCase> {};

TEST_P(MemberLink, IsRefusedAndTheFileBeyondItStaysAsItWas) {
    const LinkCase& row = GetParam();
    // Every row gets both files, whichever of them its link aims at, and the row's target says
    // which one is compared afterwards.
    write_whole_file(d() / "NOTES.TXT", "keep");
    fs::create_directories(folder() / "outside");
    write_whole_file(folder() / "outside" / "F.TXT", "keep");
    row.make_link(folder());
    const auto result = split(std::string("START ") + row.member + "\r\nevil\r\n");
    EXPECT_REPORT(result, "Path/File access error");
    EXPECT_EQ(read_whole_file(folder() / row.target), "keep");
}

// Link targets count from the folder of the link: BATCH/UP with ".." is the root of drive D, so
// up\notes.txt would land on d/NOTES.TXT. In the last row the link points to d/NEW.TXT, which does
// not exist, so opening it to create a file would create one outside BATCH.
INSTANTIATE_TEST_SUITE_P(
    HostileFiles, MemberLink,
    testing::Values(
        LinkCase{"DirectoryLinkUpToAnExistingFile", "up\\notes.txt", "d/NOTES.TXT",
                 [](const fs::path& folder) { fs::create_directory_symlink("..", folder / "d/BATCH/UP"); }},
        LinkCase{"FileLinkElsewhereOnTheDrive", "notes.txt", "d/NOTES.TXT",
                 [](const fs::path& folder) { fs::create_symlink("../NOTES.TXT", folder / "d/BATCH/NOTES.TXT"); }},
        LinkCase{"HardLinkToAFileOutsideTheDrive", "f.txt", "outside/F.TXT",
                 [](const fs::path& folder) {
                     // No path leads out of BATCH in this row: the entry is an ordinary file there
                     // that shares its bytes with outside/F.TXT.
                     fs::create_hard_link(folder / "outside/F.TXT", folder / "d/BATCH/F.TXT");
                 }},
        LinkCase{"DanglingLinkInTheNewMembersPlace", "new.txt", "d/NOTES.TXT",
                 [](const fs::path& folder) { fs::create_symlink("../NEW.TXT", folder / "d/BATCH/NEW.TXT"); }}),
    [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

// Unlike the rows above, the directory link leads to a name that is not there yet, so the check is
// that no d/NEW.TXT appears.
TEST_F(HostileFiles, NewMemberBehindADirectoryLinkIsNotCreated) {
    fs::create_directory_symlink("..", d() / "BATCH" / "UP");
    EXPECT_REPORT(split("START up\\new.txt\r\nevil\r\n"), "Path/File access error");
    EXPECT_FALSE(fs::exists(d() / "NEW.TXT"));
}

// CON is a device name in DOS, so con\x.bat has no directory to go through, even though the host
// has a folder of that name. The folder must still be empty afterwards.
TEST_F(HostileFiles, HostDirectoryNamedAsADeviceIsNeverEntered) {
    fs::create_directories(d() / "BATCH" / "con");
    EXPECT_REPORT(split("START con\\x.bat\r\nx\r\nEND\r\n"), "Path not found");
    EXPECT_TRUE(fs::is_empty(d() / "BATCH" / "con"));
}

// A link is not refused for being a link: this one is on the reading side and stays inside drive
// C. The test is skipped where the kernel cannot resolve a path beneath a folder.
TEST_F(HostileFiles, CollectionIsStillReadThroughALinkInsideItsDrive) {
    if (!test_support::kernel_resolves_beneath()) {
        GTEST_SKIP() << test_support::no_kernel_beneath;
    }
    write_whole_file(folder() / "c" / "REAL", "START a.bat\r\nx\r\n");
    fs::create_symlink("REAL", folder() / "c" / "BATFILES");
    const auto result = run_splitter(folder(), {"c", "d"});
    EXPECT_EQ(result.output, " 1 batch files in C:\\BATFILES written to D:\\BATCH\\\r\n");
    EXPECT_EQ(read_whole_file(d() / "BATCH" / "A.BAT"), "x\r\n");
}

// The ways the host makes sure of the space of the bytes it gathers, each chosen through
// DOS_HOST_SPACE: by the volume (the budget on a large disk, exact reservations on a small one),
// exact reservations, and the budget alone.
class SpaceWay : public HostileFiles, public testing::WithParamInterface<const char*> {
protected:
    // The trailing space matters: the text is put directly before a command in a shell script,
    // where it sets the variable for that command. Without the space the value would run into the
    // next word.
    std::string chosen_way() const { return std::string("DOS_HOST_SPACE=") + GetParam() + " "; }
};

TEST_P(SpaceWay, FileSizeLimitIsAFullDiskAndClosedMembersStayWhole) {
    // Counting from 100000 keeps every number at six digits, so each line has a fixed length and
    // is still unlike the others. The first member is 1000 lines of 15 bytes, 15,000 in all; the
    // second is 10,000 lines of 43 bytes, 430,000 in all.
    std::string first;
    for (int line = 0; line < 1000; ++line) {
        first += "a line " + std::to_string(100000 + line) + "\r\n";
    }
    std::string second;
    for (int line = 0; line < 10000; ++line) {
        second += "a longer line " + std::to_string(100000 + line) + " of the second member\r\n";
    }
    // ulimit -f counts blocks of 1024 bytes: 64 KiB, more than the first member, less than the
    // second.
    const auto result = split("START a.bat\r\n" + first + "START b.bat\r\n" + second,
                              {"/bin/sh", "-c", "ulimit -f 64 && " + chosen_way() + "exec \"$0\"", QUARNELD_PATH});
    // The shell replaces itself with the splitter through exec, so a signal seen here is the
    // splitter's own. By default SIGXFSZ ends a process that writes past its file size limit.
    EXPECT_EQ(result.signal, 0) << "SIGXFSZ must not end the program";
    EXPECT_REPORT(result, "Disk full");
    EXPECT_EQ(read_whole_file(d() / "BATCH" / "A.BAT"), first);
    // How much of the second member arrives is left open, as the ways of securing space may stop
    // at different points; any length up to the limit passes if the bytes are the member's
    // beginning.
    const std::string cut = read_whole_file(d() / "BATCH" / "B.BAT");
    EXPECT_LE(cut.size(), 64U * 1024);
    EXPECT_EQ(cut, second.substr(0, cut.size())) << "what reached the file is the member's start";
}

// A small disk of its own (a tmpfs in a private mount namespace, as root) that fills up in the
// middle of a member: "Disk full", the members closed before stay whole, and the last one holds
// the start of its lines.
TEST_P(SpaceWay, FullDiskEndsWithDiskFullAndClosedMembersStayWhole) {
    const char* const unshare = "/usr/bin/unshare";
    if (geteuid() != 0 || !fs::exists(unshare)) {
        GTEST_SKIP() << "mounting a small tmpfs needs root and " << unshare;
    }
    std::string collection;
    std::vector<std::string> members;
    // Each member is close to 16 KB (15,890 bytes for M0, 16,290 for M39), so the forty come to
    // 647,600 bytes against a disk of 262,144.
    for (int member = 0; member < 40; ++member) {
        std::string lines;
        for (int line = 0; line < 400; ++line) {
            lines +=
                "line " + std::to_string(line) + " of member " + std::to_string(member) + " of the collection\r\n";
        }
        collection += "START M" + std::to_string(member) + ".BAT\r\n" + lines;
        members.push_back(lines);
    }
    // The tmpfs vanishes with its mount namespace when the shell ends, so the script copies BATCH
    // to this folder on the ordinary disk, where the test can read it.
    fs::create_directories(folder() / "kept");
    // In the script $0 is the splitter, $1 the folder of drive D and $2 the kept folder. Mounts
    // are made private first so that the tmpfs does not spread to the host. The semicolon before
    // cp lets the copy run even though the splitter is expected to fail.
    const std::string script =
        "mount --make-rprivate / && mount -t tmpfs -o size=256k tmpfs \"$1\" && mkdir \"$1/BATCH\" || "
        "{ echo cannot mount; exit 0; }; " +
        chosen_way() + "\"$0\"; cp -r \"$1/BATCH\" \"$2\"";
    const auto result = split(collection, {unshare, "-m", "/bin/sh", "-c", script, QUARNELD_PATH, d().string(),
                                           (folder() / "kept").string()});
    // The script prints these words and leaves before the splitter starts, so the run says nothing
    // about a full disk and is skipped.
    if (result.output.find("cannot mount") != std::string::npos) {
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    }
    EXPECT_REPORT(result, "Disk full");
    int whole = 0;
    bool cut_seen = false;
    for (int member = 0; member < 40; ++member) {
        const fs::path path = folder() / "kept" / "BATCH" / ("M" + std::to_string(member) + ".BAT");
        if (!fs::exists(path)) {
            // Members are written in order, so the first missing one ends the search.
            break;
        }
        const std::string kept = read_whole_file(path);
        // At most one member may be incomplete, and it must be the last file on the disk. An empty
        // file counts as the cut one.
        ASSERT_FALSE(cut_seen) << "a member after the one the disk cut";
        if (kept == members[member]) {
            ++whole;
        } else {
            cut_seen = true;
            EXPECT_EQ(kept, members[member].substr(0, kept.size()))
                << "what reached the file is the member's start";
        }
    }
    // The bounds are loose on purpose of the arithmetic: about sixteen members of 16 KB fit in 256
    // KB. Fewer than forty whole ones shows that the disk really filled up.
    EXPECT_GT(whole, 5) << "the members before the full disk are whole";
    EXPECT_LT(whole, 40);
}

// Each value serves twice, as the setting of DOS_HOST_SPACE and as the test's name, so a new one
// must use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(HostileFiles, SpaceWay, testing::Values("by_volume", "exact", "budget"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A FIFO in a member's place is refused without being opened: a reader held on it sees no
// writer come and go.
TEST_F(HostileFiles, FifoInAMembersPlaceIsRefusedWithoutBeingOpened) {
    ASSERT_EQ(mkfifo((d() / "BATCH" / "PIPE.BAT").c_str(), 0666), 0);
    // Without O_NONBLOCK this open would wait for a writer. With a reader held, a writer could
    // open the FIFO at once, so the refusal cannot come from a missing reader.
    const int reader = open((d() / "BATCH" / "PIPE.BAT").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_REPORT(split("START pipe.bat\r\nx\r\n"), "Path/File access error");
    // A writer that came and went would leave a hang-up, which poll reports even though only
    // POLLIN is asked for. A result of 0 therefore means that neither data nor a writer was seen.
    pollfd watched{reader, POLLIN, 0};
    EXPECT_EQ(poll(&watched, 1, 0), 0) << "the FIFO was opened for writing";
    close(reader);
}

TEST_F(HostileFiles, FifoOrSocketAsTheCollectionIsRefused) {
    ASSERT_EQ(mkfifo((folder() / "c" / "BATFILES").c_str(), 0666), 0);
    EXPECT_REPORT(run_splitter(folder(), {"c", "d"}), "Path/File access error");
    // The FIFO has to go first, as bind fails when the path already exists.
    fs::remove(folder() / "c" / "BATFILES");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (folder() / "c" / "BATFILES").string();
    // The path must fit in sun_path with its closing zero, which the copy below takes along
    // through the + 1.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    // Binding alone creates the socket file; nothing needs to listen on it for the splitter to
    // find it in the collection's place.
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_REPORT(run_splitter(folder(), {"c", "d"}), "Path/File access error");
    close(listener);
}

// The folder holds 5000 lower-case names. One member asks in capitals and one in lower case, and
// both must replace the existing file.
TEST_F(HostileFiles, MemberInACrowdedFolderFindsItsOtherSpelling) {
    for (int entry = 0; entry < 5000; ++entry) {
        write_whole_file(d() / "BATCH" / ("old" + std::to_string(entry) + ".txt"), "old");
    }
    const auto result = split("START OLD4999.TXT\r\nnew\r\nSTART old17.txt\r\nnewer\r\n");
    EXPECT_EQ(result.output, " 2 batch files in C:\\BATFILES written to D:\\BATCH\\\r\n");
    EXPECT_EQ(read_whole_file(d() / "BATCH" / "old4999.txt"), "new\r\n");
    EXPECT_EQ(read_whole_file(d() / "BATCH" / "old17.txt"), "newer\r\n");
    // On a host that tells case apart, a failed search would have left a second file in capitals
    // beside the old one.
    EXPECT_FALSE(fs::exists(d() / "BATCH" / "OLD4999.TXT"));
}

}  // namespace
