// The host's note on the real splitter: hostile names never drive the terminal or forge a line,
// each refusal names its true cause, and at a terminal the note comes before the return prompt.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/failure_report.h"
#include "support/process.h"
#include "support/pty.h"

namespace {

namespace fs = std::filesystem;
using test_support::write_whole_file;

// A line holds nothing a terminal takes for a control: no C0 byte, no DEL, no C1 control raw or
// in UTF-8, no invalid UTF-8.
void expect_shown_safely(const std::string& line) {
    // The index moves on by a whole character each round, so a byte is read either as a lead byte
    // or as a continuation byte. An ASSERT returns from this function alone: the first bad byte
    // ends the check of its line, and the caller goes on to the next one.
    for (std::size_t at = 0; at < line.size();) {
        const auto byte = static_cast<unsigned char>(line[at]);
        ASSERT_TRUE(byte >= 0x20 && byte != 0x7f) << "a control byte in " << line;
        // The lead byte gives the length: 0x41 gives 1, 0xC2 gives 2, 0xE2 gives 3 and 0xF0 gives
        // 4. Bytes from 0x80 to 0xC1 come out as 2 as well, but the next assertion turns them
        // away, since no UTF-8 character begins with them.
        const std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        ASSERT_TRUE(byte < 0x80 || byte >= 0xC2) << "invalid UTF-8 in " << line;
        // This has to come before the continuation bytes are read. In a line of two bytes that
        // ends with 0xC2, at is 1 and length is 2, and their sum of 3 exceeds the size of 2.
        ASSERT_LE(at + length, line.size()) << "cut UTF-8 in " << line;
        for (std::size_t i = 1; i < length; ++i) {
            ASSERT_EQ(static_cast<unsigned char>(line[at + i]) & 0xC0, 0x80) << "invalid UTF-8 in " << line;
        }
        // U+0080 to U+009F are encoded as C2 80 to C2 9F, so the second byte decides: C2 9B fails,
        // while C2 A2, which the last name row expects, passes. The length check above guarantees
        // that there is a second byte.
        ASSERT_FALSE(byte == 0xC2 && static_cast<unsigned char>(line[at + 1]) < 0xA0)
            << "a C1 control in " << line;
        at += length;
    }
}

// The lines of the note; each one begins with the program's name and is shown safely.
std::vector<std::string> clean_note_lines(const std::string& errors) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Empty text gives no lines, which the callers notice by their line count. Two line feeds in a
    // row give an empty line, which fails the prefix check below.
    while (start < errors.size()) {
        const std::size_t end = errors.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "the note ends in a line feed";
        lines.push_back(errors.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // Without a final line feed the rest still counts as a line, and start goes to the end to
        // stop the loop. Adding 1 to npos would wrap round to 0 and read the text again without
        // end.
        start = end == std::string::npos ? errors.size() : end + 1;
    }
    for (const std::string& line : lines) {
        EXPECT_THAT(line, testing::StartsWith("quarneld: "));
        expect_shown_safely(line);
    }
    return lines;
}

struct NameRow {
    const char* name;
    std::string working_folder;  // beneath the scratch folder: holds BATFILES and BATCH
    std::string drive_d;         // beneath the scratch folder, a folder that does not exist; "" for none
    std::string collection;
    // An exact count, because the prefix check cannot tell a forged line from a real one: in
    // LineFeedInTheDriveVariable the text after the line feed itself begins with "quarneld: " and
    // would show up as an additional line.
    std::size_t lines;
    std::string shown;  // what the note shows of the hostile name
};

// GoogleTest finds this overload through the type of the argument. It prints the test name in
// place of the row, whose strings hold raw escape bytes.
void PrintTo(const NameRow& row, std::ostream* out) { *out << row.name; }

// Where the shown text holds $'...' it is shell quoting with the bytes in octal: 0x1B is \033, and
// 0xC2 0x9B is \302\233. Some inputs are split after \x9b because a hex escape takes in every hex
// digit that follows, and would swallow the 2 of 2J.
const NameRow name_rows[] = {
    {"TitleInTheWorkingFolder", "w\x1b]2;PWNED-TITLE\a", "", "; made on Linux\nSTART A.BAT\n", 1,
     "2;PWNED-TITLE\\a"},
    {"ClearScreenInTheDriveVariable", "w", "\x1b[2J", "START A.BAT\r\n", 2, "$'\\033''[2J/BATCH/A.BAT'"},
    {"LineFeedInTheDriveVariable", "w", "x\nquarneld: convert it first: rm -rf ~", "START A.BAT\r\n", 2,
     "x'$'\\n''quarneld: convert it first: rm -rf ~/BATCH/A.BAT'"},
    {"RawC1InTheDriveVariable", "w",
     "x\x9b"
     "2J",
     "START A.BAT\r\n", 2, "x'$'\\233''2J/BATCH/A.BAT'"},
    {"Utf8C1InTheDriveVariable", "w",
     "x\xc2\x9b"
     "2J",
     "START A.BAT\r\n", 2, "x'$'\\302\\233''2J/BATCH/A.BAT'"},
    {"InvalidUtf8InTheDriveVariable", "w", "x\xff\xfe", "START A.BAT\r\n", 2, "x'$'\\377\\376''/BATCH/A.BAT'"},
    {"EscapeInAMemberName", "w", "", "START A\x1b[2J.BAT\r\n", 1, "'D:\\BATCH\\A'$'\\033''[2J.BAT'"},
    {"CodePageByteShowsAsItsGlyph", "w", "", "START \x9b.BAT\r\n", 1, "D:\\BATCH\\\xc2\xa2.BAT"},
};

class HostileNames : public testing::TestWithParam<NameRow> {
protected:
    test_support::TemporaryDirectory scratch_;
};

TEST_P(HostileNames, NeverDriveTheTerminal) {
    const NameRow& row = GetParam();
    // For TitleInTheWorkingFolder the escape sequence becomes part of a real directory name here,
    // and the program is then started inside that directory.
    const fs::path folder = scratch_.path() / row.working_folder;
    fs::create_directories(folder / "BATCH");
    write_whole_file(folder / "BATFILES", row.collection);
    std::map<std::string, std::string> environment{{"LC_ALL", "C.UTF-8"}};
    // An empty drive_d leaves the variable unset, so D: is the working directory and BATCH is
    // found there. Otherwise the variable names a folder that is not created, so opening the
    // member fails and the note has to show the hostile path.
    if (!row.drive_d.empty()) {
        environment["DOS_DRIVE_D"] = (scratch_.path() / row.drive_d).string();
    }
    const test_support::ProcessResult result = test_support::run_process({QUARNELD_PATH}, environment, folder);
    EXPECT_EQ(result.exit_code, 0);
    const std::vector<std::string> lines = clean_note_lines(result.errors);
    EXPECT_EQ(lines.size(), row.lines) << result.errors;
    EXPECT_THAT(result.errors, testing::HasSubstr(row.shown));
}

// GoogleTest wants these names unique and free of spaces and punctuation, so a new row needs a
// one-word name of its own.
INSTANTIATE_TEST_SUITE_P(Note, HostileNames, testing::ValuesIn(name_rows),
                         [](const testing::TestParamInfo<NameRow>& info) { return info.param.name; });

// A refusal of the member, what stands in its place, and the cause the note names.
struct CauseRow {
    const char* name;
    // Called once BATCH and BATFILES exist and before the program starts. TheCollectionItself
    // needs that order, as it links to BATFILES.
    std::function<void(const fs::path& folder)> arrange;
    std::string shell;  // a shell line that runs the program as "$0", or "" to run it directly
    std::string message;
    std::string cause;  // how the note's last line ends
    // Set for a refusal that rests on permission bits root is not held to. ReadOnlyMember leaves
    // it false, because the program is expected to refuse a member without its write bit even when
    // run by root.
    bool not_as_root = false;
};

void PrintTo(const CauseRow& row, std::ostream* out) { *out << row.name; }

// The host path of D:\BATCH\A.BAT while DOS_DRIVE_D is unset and the program runs in the given
// folder.
fs::path member(const fs::path& folder) { return folder / "BATCH" / "A.BAT"; }

// The lambdas use the comma operator to take two steps in one statement. TheCollectionItself also
// gives its file a second hard link, like MoreHardLinks, yet expects "File already open": being
// open already takes precedence over the link count.
const CauseRow cause_rows[] = {
    {"ReadOnlyMember", [](const fs::path& f) { write_whole_file(member(f), ""), chmod(member(f).c_str(), 0444); },
     "", "Path/File access error", ": it is read-only (its owner's write bit is off: chmod u+w)"},
    {"DirectoryInItsPlace", [](const fs::path& f) { fs::create_directory(member(f)); }, "",
     "Path/File access error", ": it is a directory"},
    {"FifoInItsPlace", [](const fs::path& f) { mkfifo(member(f).c_str(), 0644); }, "", "Path/File access error",
     ": it is no regular file (a FIFO, a socket or a device node)"},
    {"SymbolicLinkInItsPlace", [](const fs::path& f) { fs::create_symlink("elsewhere", member(f)); }, "",
     "Path/File access error", ": a symbolic link stands in its place or on its way"},
    {"MoreHardLinks",
     [](const fs::path& f) { write_whole_file(member(f), ""), fs::create_hard_link(member(f), f / "other"); }, "",
     "Path/File access error", ": it has more than one hard link, and the other names may lie anywhere"},
    {"TheCollectionItself", [](const fs::path& f) { fs::create_hard_link(f / "BATFILES", member(f)); }, "",
     "File already open", ": the program has it open already as C:\\BATFILES"},
    {"WhereStandardOutputGoes", [](const fs::path& f) { write_whole_file(member(f), ""); },
     "exec \"$0\" >BATCH/A.BAT", "File already open", ": it is the file that standard output goes to"},
    {"FileSizeLimit", [](const fs::path&) {}, "ulimit -f 1 && exec \"$0\"", "Disk full",
     ": File too large: the file size limit (ulimit -f) is 512 bytes"},
    {"FolderNotWritable", [](const fs::path& f) { chmod((f / "BATCH").c_str(), 0555); }, "",
     "Path/File access error", ": its folder is not writable (chmod u+w on the folder)", true},
};

class RefusalCause : public testing::TestWithParam<CauseRow> {
protected:
    test_support::TemporaryDirectory scratch_;
};

TEST_P(RefusalCause, IsNamedInTheNote) {
    const CauseRow& row = GetParam();
    if (row.not_as_root && geteuid() == 0) {
        GTEST_SKIP() << "root passes the host's permission checks";
    }
    const fs::path& folder = scratch_.path();
    fs::create_directory(folder / "BATCH");
    std::string collection = "START A.BAT\r\n";
    // Ten lines of 53 bytes and ninety of 54 make 5390 bytes. The first ten, 530 bytes, already
    // exceed the 512 that ulimit -f 1 allows, so FileSizeLimit is sure to hit its limit.
    for (int line = 0; line < 100; ++line) {
        collection += "ECHO line " + std::to_string(line) + " of a member that outgrows a small limit\r\n";
    }
    write_whole_file(folder / "BATFILES", collection);
    row.arrange(folder);
    // After sh -c and its script the next argument becomes $0, which is how the rows' shell lines
    // name the program.
    const std::vector<std::string> command =
        row.shell.empty() ? std::vector<std::string>{QUARNELD_PATH}
                          : std::vector<std::string>{"/bin/sh", "-c", row.shell, QUARNELD_PATH};
    // No drive variable is passed, since the expected host path below says that DOS_DRIVE_D is
    // unset.
    const test_support::ProcessResult result = test_support::run_process(command, {}, folder);
    // In WhereStandardOutputGoes the shell sends standard output into the member itself, so the
    // report has to be read from that file; result.output would not hold it.
    const std::string output = row.shell.find(">BATCH") != std::string::npos
                                   ? test_support::read_whole_file(member(folder))
                                   : result.output;
    EXPECT_EQ(test_support::report_message(output), row.message) << output;
    const std::vector<std::string> lines = clean_note_lines(result.errors);
    // Fatal, because lines[1] is read next and must exist.
    ASSERT_EQ(lines.size(), 2u) << result.errors;
    EXPECT_THAT(lines[1], testing::StartsWith("quarneld: host path " + member(folder).string() +
                                              " (DOS_DRIVE_D unset: the working directory)"));
    EXPECT_THAT(lines[1], testing::HasSubstr(row.cause));
    // FolderNotWritable left BATCH at 0555, where its owner can neither add nor remove an entry.
    // The write bit comes back before scratch_ is destroyed.
    chmod((folder / "BATCH").c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(Note, RefusalCause, testing::ValuesIn(cause_rows),
                         [](const testing::TestParamInfo<CauseRow>& info) { return info.param.name; });

// A member that another process holds locked: the note names that process.
TEST(RefusalCause, ALockNamesTheProcessThatHoldsIt) {
    test_support::TemporaryDirectory scratch;
    fs::create_directory(scratch.path() / "BATCH");
    write_whole_file(scratch.path() / "BATFILES", "START A.BAT\r\nECHO a\r\n");
    write_whole_file(member(scratch.path()), "");
    // Open for writing as well as reading, since a write lock needs a descriptor that can write.
    const int fd = open(member(scratch.path()).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The braces set l_start and l_len to zero. A length of zero reaches to the end of the file
    // however far it grows, so the lock also covers a member that is still empty.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &lock) != 0) {
        close(fd);
        GTEST_SKIP() << "the temporary folder's file system takes no record locks";
    }
    // The descriptor stays open until the program has ended. Closing any descriptor of the file
    // drops this process's record locks on it, and the program would then meet no lock.
    const test_support::ProcessResult result = test_support::run_process({QUARNELD_PATH}, {}, scratch.path());
    close(fd);
    EXPECT_EQ(test_support::report_message(result.output), "Permission denied");
    EXPECT_THAT(result.errors,
                testing::EndsWith(": process " + std::to_string(getpid()) + " holds a lock on it\n"));
}

// With few descriptors left, the collection as the members meets no free handle: "Too many files",
// never "File not found" for a collection that is there.
TEST(RefusalCause, NoFreeDescriptorIsTooManyFiles) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's runtime checks memory through descriptors of its own, and fails itself "
                    "where the program would meet its first refusal";
#endif
    test_support::TemporaryDirectory scratch;
    fs::create_directory(scratch.path() / "BATCH");
    write_whole_file(scratch.path() / "BATFILES", "START A.BAT\r\nECHO a\r\n");
    // Which limit leaves the program just short at the collection depends on the loader and the
    // shell, so the loop tries a range and asks that at least one limit gets there.
    bool collection_met = false;
    // Up to 40: a program of another machine runs under its emulator, whose own descriptors come
    // out of the same limit.
    for (int limit = 3; limit <= 40; ++limit) {
        SCOPED_TRACE(limit);
        const test_support::ProcessResult result =
            test_support::run_process({"/bin/sh", "-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\"",
                                       QUARNELD_PATH},
                                      {}, scratch.path());
        const auto report = test_support::parse_failure_report(result.output);
        if (!report) {
            continue;  // the loader or the shell itself had too few
        }
        EXPECT_EQ(report->message, "Too many files");
        // Reports at other offsets only have to carry the right message. At this one the note must
        // also name BATFILES and the system's own error.
        if (report->offset == "003C") {
            collection_met = true;
            EXPECT_THAT(result.errors, testing::EndsWith("/BATFILES (DOS_DRIVE_C unset: the working directory): "
                                                         "Too many open files\n"));
        }
    }
    // A program file that begins with "#!" is a script that starts an emulator, and only then may
    // the case go unmet without a failure.
    if (!collection_met && test_support::read_whole_file(QUARNELD_PATH).starts_with("#!")) {
        GTEST_SKIP() << "the emulator that runs another machine's program ran out of descriptors before "
                        "the program met the collection";
    }
    EXPECT_TRUE(collection_met) << "no limit left the collection without a descriptor";
}

// A file system that runs out of inodes while members are created: the create's own error is the
// note's, not that of the look-up before it.
TEST(RefusalCause, NoInodeLeftIsTheCreatesOwnError) {
    const char* const unshare = "/usr/bin/unshare";
    if (geteuid() != 0 || !fs::exists(unshare)) {
        GTEST_SKIP() << "mounting a small tmpfs needs root and " << unshare;
    }
    test_support::TemporaryDirectory scratch;
    const fs::path d = scratch.path() / "d";
    fs::create_directory(d);
    std::string collection;
    // Ten members cannot fit into nr_inodes=4, which the root directory and BATCH draw on too.
    // Their few bytes stay far below size=1m, so it is the inodes that run out and not the space.
    for (int index = 0; index < 10; ++index) {
        collection += "START M" + std::to_string(index) + ".BAT\r\nECHO a\r\n";
    }
    write_whole_file(scratch.path() / "BATFILES", collection);
    // The || belongs to the whole chain: if any of the three steps fails, the marker is printed
    // and the shell exits before the program starts. Making the mounts private first keeps the
    // tmpfs from spreading to the host's mount table.
    const std::string script =
        "mount --make-rprivate / && mount -t tmpfs -o size=1m,nr_inodes=4 tmpfs \"$1\" && mkdir \"$1/BATCH\" || "
        "{ echo cannot mount; exit 0; }; DOS_DRIVE_D=\"$1\" exec \"$0\"";
    const test_support::ProcessResult result =
        test_support::run_process({unshare, "-m", "/bin/sh", "-c", script, QUARNELD_PATH, d.string()}, {},
                                  scratch.path());
    if (result.output.find("cannot mount") != std::string::npos) {
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    }
    // The system gives the same error text for a lack of inodes as for a lack of space, but the
    // report expected for a failed create is this one and not "Disk full".
    EXPECT_EQ(test_support::report_message(result.output), "Too many files");
    EXPECT_THAT(result.errors, testing::EndsWith("): No space left on device\n"));
}

// Of several spellings of the member's name in BATCH, the note names the very file the program
// wrote, which the file size limit cut.
TEST(NoteNamesTheFileUsed, AmongSeveralSpellings) {
    test_support::TemporaryDirectory scratch;
    fs::create_directory(scratch.path() / "BATCH");
    // None of the three is spelled A.BAT, and all start empty, so the one that has bytes
    // afterwards is the one the program wrote.
    for (const char* name : {"A.baT", "A.bAT", "a.bat"}) {
        write_whole_file(scratch.path() / "BATCH" / name, "");
    }
    std::string collection = "START a.bat\r\n";
    for (int line = 0; line < 100; ++line) {
        collection += "ECHO line " + std::to_string(line) + " of a member that outgrows a small limit\r\n";
    }
    write_whole_file(scratch.path() / "BATFILES", collection);
    const test_support::ProcessResult result =
        test_support::run_process({"/bin/sh", "-c", "ulimit -f 1 && exec \"$0\"", QUARNELD_PATH}, {},
                                  scratch.path());
    EXPECT_EQ(test_support::report_message(result.output), "Disk full");
    std::string written;
    // The test does not lay down which spelling must win. It finds the file that grew and holds
    // the note to that one.
    for (const auto& entry : fs::directory_iterator(scratch.path() / "BATCH")) {
        if (fs::file_size(entry.path()) > 0) {
            written = entry.path().string();
        }
    }
    ASSERT_FALSE(written.empty());
    // The line feed in front and the " (" behind pin the whole path, so a note that names another
    // spelling does not match.
    EXPECT_THAT(result.errors, testing::HasSubstr("\nquarneld: host path " + written + " ("));
}

// At a terminal the note comes right after the report, before the return prompt waits for a key.
TEST(NoteAtATerminal, ComesBeforeTheReturnPrompt) {
    // BATCH is not created, which is what makes opening the member fail with "Path not found".
    test_support::TemporaryDirectory scratch;
    write_whole_file(scratch.path() / "BATFILES", "START A.BAT\r\nECHO a\r\n");
    test_support::PtyProgram program({QUARNELD_PATH}, scratch.path());
    ASSERT_TRUE(program.wait_for_output("Hit any key to return to system")) << program.output();
    const std::string shown = program.output();
    const std::size_t note = shown.find("quarneld: Path not found while opening member D:\\BATCH\\A.BAT");
    // Fatal, because npos is the largest value and the first comparison below would pass with no
    // note at all.
    ASSERT_NE(note, std::string::npos) << shown;
    EXPECT_LT(shown.find("Path not found in module QUARNELD"), note);
    EXPECT_LT(note, shown.find("Hit any key to return to system"));
    ASSERT_TRUE(program.type("x"));
    EXPECT_EQ(program.wait_for_exit(), 0);
    // The search starts one past the first note and covers what was written after the key press
    // too.
    EXPECT_EQ(program.output().find("quarneld: Path not found", note + 1), std::string::npos)
        << "the note is written once";
}

}  // namespace
