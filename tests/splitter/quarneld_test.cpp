/*
 * Runs the whole splitter against a simulated DOS machine and checks what it printed, which member
 * files it left and what it told the machine about a failure. The machine is shared state: SetUp
 * resets it, a test then adds files, faults or settings, and split() or run() starts the program
 * and returns the console text. Results are read from the same machine afterwards, so a second
 * reset within a test wipes the first run's results. Most rules sit in tables of cases, whose
 * arrange functions run after SetUp and before the program.
 */
#include "splitter/quarneld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/sim/console_control.h"
#include "platform/sim/files_control.h"
#include "platform/sim/machine.h"
#include "splitter/text_files.h"
#include "support/failure_report.h"

namespace {

namespace sim = platform::sim;
using testing::IsEmpty;

// The whole console output of a run that succeeds, so comparing with it also proves that nothing
// else was printed. The number counts members begun, not files left.
const std::string summary_0 = " 0 batch files in C:\\BATFILES written to D:\\BATCH\\\r\n";
const std::string summary_1 = " 1 batch files in C:\\BATFILES written to D:\\BATCH\\\r\n";
const std::string summary_2 = " 2 batch files in C:\\BATFILES written to D:\\BATCH\\\r\n";

using test_support::parse_failure_report;

// The message of the text when it is one failure report of the splitter, loaded at 1A2F.
std::string report_message(const std::string& text) {
    const auto report = parse_failure_report(text);
    // A report that names another module or segment counts as no report. The text returned instead
    // matches no expected message and carries the whole output into the failed comparison.
    if (!report || report->module != "QUARNELD" || report->segment != "1A2F") {
        return "<not one report of the splitter: " + text + ">";
    }
    return report->message;
}

// Holds the checks that apply to a run whether it succeeds or fails; the parameterized fixtures
// below inherit them through run().
class SplitterTest : public testing::Test {
protected:
    void SetUp() override {
        // The reset comes first because it drops folders, files and redirections. A test that
        // resets again must repeat the lines below, unless it wants the folder missing or the
        // console as standard input.
        sim::reset();
        sim::add_directory("D:\\BATCH");
        // Standard input is not the console, so no failure ends with the return prompt.
        sim::redirect_standard_input("");
    }

    // Runs the whole program on this collection; the console output is what it printed.
    std::string split(const std::string& collection) {
        // The file is added even when the collection is empty, which makes split("") an empty
        // collection and a bare run() a missing one.
        sim::add_file("C:\\BATFILES", collection);
        return run();
    }

    std::string run() {
        // The program ends with 0 after a reported failure too, so the tables of failures also go
        // through here. A start that may end with another code must call run_quarneld itself, as
        // StartUp does.
        exit_code = splitter::run_quarneld();
        EXPECT_EQ(exit_code, 0);
        EXPECT_THAT(sim::open_program_handles(), IsEmpty()) << "the end step closes every file";
        EXPECT_TRUE(sim::machine().console.break_checking) << "Ctrl+C checking is put back";
        EXPECT_FALSE(sim::machine().dos.critical_handler_installed);
        // Redirected output is kept apart in redirected_output, so a test that redirects standard
        // output has to read it there.
        return sim::machine().console.output;
    }

    // The member files in D:\BATCH\ and their bytes.
    static std::map<std::string, std::string> members() {
        std::map<std::string, std::string> result;
        // A missing folder and an empty one both give an empty map; a test that cares about the
        // difference must look at the message.
        if (!sim::directory_exists("D:\\BATCH")) {
            return result;
        }
        for (const std::string& name : sim::directory_names("D:\\BATCH")) {
            // A name without file bytes is left out. So DirectoryInMembersPlace expects no members
            // although D:\BATCH\A.BAT exists as a directory.
            if (const auto bytes = sim::file_bytes("D:\\BATCH\\" + name)) {
                result[name] = *bytes;
            }
        }
        return result;
    }

    // Stays -1 until run() has finished, a value that run() itself would not accept.
    int exit_code = -1;
};

using Members = std::map<std::string, std::string>;

// Both results are compared whole: members must be the full content of D:\BATCH\, and console the
// full output, to the last CR LF.
struct SplitCase {
    std::string name;
    std::string collection;
    Members members;
    std::string console;
};

// GoogleTest finds this by argument-dependent lookup and names the row in its messages; otherwise
// it would print the struct as raw bytes.
void PrintTo(const SplitCase& row, std::ostream* out) { *out << row.name; }

class Splitting : public SplitterTest, public testing::WithParamInterface<SplitCase> {};

TEST_P(Splitting, WritesMembersAndSummary) {
    const SplitCase& c = GetParam();
    // This line runs the program, so it must stay ahead of the one that reads the members.
    EXPECT_EQ(split(c.collection), c.console);
    EXPECT_EQ(members(), c.members);
}

// A marker is START or END, in any case, followed by a blank: "END " closes a member, while "END",
// "ENDX" and END with a tab are content. LONGNAMES is cut after eight characters, giving
// LONGNAME.S. The same name twice leaves one file yet counts 2. A line feed alone ends no line, so
// the LF-only collection is one line that does not begin with START. In EofMarkEndsCollection the
// literal is split after \x1A because the escape would otherwise swallow the hex digits "af" of
// "after".
INSTANTIATE_TEST_SUITE_P(
    Splitter, Splitting,
    testing::Values(
        SplitCase{"NoStartLine", "one\r\ntwo\r\nEND X\r\n", {}, summary_0},
        SplitCase{"OneMember",
                  "START A.BAT\r\nline 1\r\nline 2\r\nEND\x20\r\n",
                  {{"A.BAT", "line 1\r\nline 2\r\n"}},
                  summary_1},
        SplitCase{"LinesOutsideMembersDropped",
                  "before\r\nSTART A.BAT\r\nin\r\nEND A\r\nbetween\r\n",
                  {{"A.BAT", "in\r\n"}},
                  summary_1},
        SplitCase{"MarkersInAnyCase",
                  "start a.bat\r\nKeep Case\r\nEnd of run\r\nafter\r\n",
                  {{"A.BAT", "Keep Case\r\n"}},
                  summary_1},
        SplitCase{"NearMarkersAreContent",
                  "START A.BAT\r\nEND\r\nSTART\r\nEND\tX\r\nSTARTX\r\nENDX\r\n",
                  {{"A.BAT", "END\r\nSTART\r\nEND\tX\r\nSTARTX\r\nENDX\r\n"}},
                  summary_1},
        SplitCase{"StartClosesOpenMember",
                  "START A.BAT\r\na\r\nSTART B.BAT\r\nb\r\n",
                  {{"A.BAT", "a\r\n"}, {"B.BAT", "b\r\n"}},
                  summary_2},
        SplitCase{"MemberOpenAtEndIsComplete",
                  "START A.BAT\r\nlast line without end",
                  {{"A.BAT", "last line without end\r\n"}},
                  summary_1},
        SplitCase{"StartThenEndMakesEmptyFile", "START A.BAT\r\nEND\x20\r\n", {{"A.BAT", ""}}, summary_1},
        SplitCase{"SameNameTwiceKeepsSecond",
                  "START A.BAT\r\nfirst\r\nEND \r\nSTART a.bat\r\nsecond\r\n",
                  {{"A.BAT", "second\r\n"}},
                  summary_2},
        SplitCase{"LongNameGetsExtension", "START LONGNAMES\r\nx\r\n", {{"LONGNAME.S", "x\r\n"}}, summary_1},
        SplitCase{"ContentCopiedByteForByte",
                  std::string("START A.BAT\r\n\tMiXeD \xE9\x80 case \r\n"),
                  {{"A.BAT", "\tMiXeD \xE9\x80 case \r\n"}},
                  summary_1},
        SplitCase{"EofMarkEndsCollection",
                  std::string("START A.BAT\r\nkept\r\ncut\x1A"
                              "after\r\nSTART B.BAT\r\n"),
                  {{"A.BAT", "kept\r\ncut\r\n"}},
                  summary_1},
        SplitCase{"LfOnlyCollectionIsOneLine", "one\ntwo\nSTART A.BAT\n", {}, summary_0},
        SplitCase{"EndWhileOutsideChangesNothing",
                  "END A\r\nEND B\r\nSTART A.BAT\r\nx\r\n",
                  {{"A.BAT", "x\r\n"}},
                  summary_1}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST_F(SplitterTest, ExistingMemberIsReplacedAndEmptied) {
    sim::add_file("D:\\BATCH\\A.BAT", "old contents that are longer\r\n");
    EXPECT_EQ(split("START A.BAT\r\nEND \r\n"), summary_1);
    // An empty string here means that the file exists with no bytes; a missing file would give
    // nullopt and fail. None of the old contents may survive, even though no line is written.
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\A.BAT"), "");
}

// One blank belongs to the marker and the rest of the line is the name: "START  A.BAT" with two
// blanks asks for " A.BAT". The test looks for that path among the calls made to DOS, and accepts
// either an open or a create.
TEST_F(SplitterTest, NameIsTakenWholeAfterTheMarker) {
    split("START  A.BAT\r\nx\r\n");
    bool opened = false;
    for (const sim::Call& call : sim::machine().calls) {
        opened =
            opened || ((call.service == "open" || call.service == "create") && call.path == "D:\\BATCH\\ A.BAT");
    }
    EXPECT_TRUE(opened) << "the blank after the second one belongs to the name";
}

TEST_F(SplitterTest, SubdirectoryOfOutputDirectoryIsAccepted) {
    sim::add_directory("D:\\BATCH\\SUB");
    // The second name shows two changes on the way to DOS: the slash works as a backslash and the
    // letters become upper case, so sub/y is written as SUB\Y. members() looks at D:\BATCH itself,
    // so these files are read by their full paths.
    EXPECT_EQ(split("START SUB\\X\r\nx\r\nSTART sub/y\r\ny\r\n"), summary_2);
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\SUB\\X"), "x\r\n");
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\SUB\\Y"), "y\r\n");
}

TEST_F(SplitterTest, SummaryMovesItemsThatDoNotFitToTheNextLine) {
    // The line up to C:\BATFILES takes 29 columns and " written to " takes 12 more, 41 in all, one
    // more than fit. The item moves whole, with its leading blank, to the next line.
    sim::machine().console.width = 40;
    sim::redirect_standard_input("");
    EXPECT_EQ(split("x\r\n"), " 0 batch files in C:\\BATFILES\r\n written to D:\\BATCH\\\r\n");
}

// An empty collection normally means that the test adds no file, leaving arrange free to provide
// C:\BATFILES in its own way. The row named EmptyCollection is the exception, so renaming it
// changes what it tests.
struct FailureCase {
    std::string name;
    std::function<void()> arrange;
    std::string collection;
    std::string message;
    Members members;
};

void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

class SplitterFailure : public SplitterTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(SplitterFailure, ReportsAndPrintsNoSummary) {
    const FailureCase& c = GetParam();
    // Must precede the run, and also the add_file below, which would undo nothing that arrange set
    // up for rows whose collection is empty.
    c.arrange();
    if (!c.collection.empty() || c.name == "EmptyCollection") {
        sim::add_file("C:\\BATFILES", c.collection);
    }
    const std::string console = run();
    // report_message accepts text that is one report, so a matching message also shows that no
    // summary was printed beside it.
    EXPECT_EQ(report_message(console), c.message);
    EXPECT_EQ(members(), c.members);
}

// Fails a DOS service with a plain error code and no critical error; critical() builds on it for
// device failures. The fault does nothing until arm_fault is given it.
sim::Fault fault(std::string service, std::uint16_t error) {
    sim::Fault f;
    f.service = std::move(service);
    f.status.error = error;
    return f;
}

// A device failure carries two codes: the call returns fail_on_critical_error, and the critical
// code picks the message. In the table below 2 gives "Disk not ready", 0 "Permission denied", 7
// "Disk-media error" and 12 "Device I/O error".
sim::Fault critical(std::string service, std::uint8_t code) {
    sim::Fault f = fault(std::move(service), platform::dos_error::fail_on_critical_error);
    f.status.critical = platform::CriticalError{code, false, false};
    return f;
}

const auto nothing = [] {};

// The members column shows what a failure leaves behind. In DiskFull a line takes 402 bytes with
// its CR LF; of 600 bytes of room the first line uses 402, and 198 bytes of the second still reach
// the file. In LineTooLong the member was created before the 40,000-byte line was read, so it
// stays as an empty file. A refused name leaves no file at all.
INSTANTIATE_TEST_SUITE_P(
    Splitter, SplitterFailure,
    testing::Values(
        FailureCase{"MissingCollection", nothing, "", "File not found", {}},
        FailureCase{"CollectionPathNotFound",
                    [] { sim::arm_fault(fault("open", platform::dos_error::path_not_found)); },
                    "x\r\n",
                    "Path not found",
                    {}},
        FailureCase{
            "CollectionIsDirectory", [] { sim::add_directory("C:\\BATFILES"); }, "", "Path/File access error", {}},
        FailureCase{"CollectionLocked",
                    [] {
                        // The file is added here and the row's collection stays empty, so the test
                        // body does not add the file again after it is locked.
                        sim::add_file("C:\\BATFILES", "START A.BAT\r\n");
                        sim::lock_file("C:\\BATFILES", sim::OtherProcessLock::lock);
                    },
                    "",
                    "Permission denied",
                    {}},
        FailureCase{"EmptyCollection", nothing, "", "Input past end of file", {}},
        FailureCase{"CollectionStartsWithEofMark",
                    nothing,
                    "\x1A"
                    "START A.BAT\r\n",
                    "Input past end of file",
                    {}},
        FailureCase{"LineTooLong",
                    nothing,
                    "START A.BAT\r\n" + std::string(40000, 'l'),
                    "Out of string space",
                    {{"A.BAT", ""}}},
        FailureCase{"NameClimbsOut", nothing, "START ..\\X\r\nx\r\n", "Bad file name", {}},
        FailureCase{"NameTooLongWithExtension", nothing, "START VERYLONGNAME.BAT\r\n", "Bad file name", {}},
        FailureCase{"NameWithWildcard", nothing, "START *.BAT\r\n", "Bad file name", {}},
        FailureCase{"LfInName", nothing, "START A\nB\n", "Bad file name", {}},
        FailureCase{"MissingSubdirectory", nothing, "START SUB\\X\r\n", "Path not found", {}},
        FailureCase{"MissingOutputDirectory",
                    [] {
                        // Taking the drive away and adding it anew leaves D present without its
                        // BATCH folder, so the failure concerns the path and not the drive. The
                        // line "dropped" is read without trouble, because the folder is first
                        // needed at START.
                        sim::remove_drive('D');
                        sim::add_drive('D');
                    },
                    "dropped\r\nSTART A.BAT\r\n",
                    "Path not found",
                    {}},
        FailureCase{"ReadOnlyMember",
                    [] { sim::add_file("D:\\BATCH\\A.BAT", "old", sim::FileAttribute::read_only); },
                    "START A.BAT\r\nx\r\n",
                    "Path/File access error",
                    {{"A.BAT", "old"}}},
        FailureCase{"DirectoryInMembersPlace",
                    [] { sim::add_directory("D:\\BATCH\\A.BAT"); },
                    "START A.BAT\r\nx\r\n",
                    "Path/File access error",
                    {}},
        FailureCase{"NoFreeHandle", [] { sim::set_handle_limit(6); }, "START A.BAT\r\n", "Too many files", {}},
        FailureCase{"DiskFull",
                    [] { sim::set_disk_room('D', 600); },
                    "START A.BAT\r\n" + std::string(400, 'a') + "\r\n" + std::string(400, 'b') + "\r\n" +
                        std::string(400, 'c') + "\r\n",
                    "Disk full",
                    {{"A.BAT", std::string(400, 'a') + "\r\n" + std::string(198, 'b')}}},
        FailureCase{"DriveNotReady", [] { sim::arm_fault(critical("read", 2)); }, "x\r\n", "Disk not ready", {}},
        FailureCase{"WriteProtected",
                    [] { sim::arm_fault(critical("create", 0)); },
                    "START A.BAT\r\n",
                    "Permission denied",
                    {}},
        FailureCase{"UnknownMedia", [] { sim::arm_fault(critical("open", 7)); }, "x\r\n", "Disk-media error", {}},
        FailureCase{
            "OtherDeviceError", [] { sim::arm_fault(critical("read", 12)); }, "x\r\n", "Device I/O error", {}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(SplitterTest, MembersClosedBeforeAFailureStayAsWritten) {
    // The third START closes B.BAT before its own name is checked, so both earlier members are
    // complete on disk when the name is refused.
    EXPECT_EQ(report_message(split("START A.BAT\r\na\r\nSTART B.BAT\r\nb\r\nSTART ..\\C\r\n")), "Bad file name");
    EXPECT_EQ(members(), (Members{{"A.BAT", "a\r\n"}, {"B.BAT", "b\r\n"}}));
}

TEST_F(SplitterTest, EachCallSiteHasItsOwnPlace) {
    const auto read_failure = parse_failure_report(split(""));  // an empty collection: the first read fails
    // An ASSERT, because the lines after it dereference the optional.
    ASSERT_TRUE(read_failure);
    EXPECT_EQ(read_failure->segment, "1A2F") << "the segment the code was loaded at";

    // The second run needs a machine without C:\BATFILES, which the first run added; the reset
    // removes it and SetUp's other two steps are repeated.
    sim::reset();
    sim::add_directory("D:\\BATCH");
    sim::redirect_standard_input("");
    const auto open_failure = parse_failure_report(run());  // no collection: the open fails
    ASSERT_TRUE(open_failure);
    EXPECT_NE(open_failure->offset, read_failure->offset);
}

// Each call site of the main routine and the place its failure report names: the places a user
// looks up in the troubleshooting table, one row a site.
struct SiteCase {
    std::string name;
    std::function<void()> arrange;
    std::string collection;
    std::string message;
    // The offset as the report prints it, four hexadecimal digits. It is compared as text, so
    // leading zeros and upper case count.
    std::string offset;
};

void PrintTo(const SiteCase& row, std::ostream* out) { *out << row.name; }

class CallSitePlace : public SplitterTest, public testing::WithParamInterface<SiteCase> {};

TEST_P(CallSitePlace, ReportNamesTheSitesOffset) {
    const SiteCase& c = GetParam();
    c.arrange();
    // An empty collection here means a missing file, without exception. ReadLine therefore uses a
    // lone 1Ah byte to reach "Input past end of file".
    if (!c.collection.empty()) {
        sim::add_file("C:\\BATFILES", c.collection);
    }
    const std::string console = run();
    // A report may land in either output, so both are joined. The final CR LF begins at size() -
    // 2; searching back from size() - 3 skips it and finds the one just before the report line,
    // which cuts off a summary in front.
    const std::string output = console + sim::machine().console.redirected_output;
    // The report is the last line and the empty one before it; a summary may come first.
    const auto report = parse_failure_report(output.substr(output.rfind("\r\n", output.size() - 3)));
    ASSERT_TRUE(report) << output;
    EXPECT_EQ(report->message, c.message);
    EXPECT_EQ(report->segment, "1A2F");
    EXPECT_EQ(report->offset, c.offset);
}

// A failing close of the file on this DOS path.
sim::Fault failing_close(std::string path, std::size_t nth = 1) {
    sim::Fault f = critical("close", platform::critical_code::not_ready);
    f.path = std::move(path);
    // Counts matching closes from 1. The two rows that close a member pass 2, so their report
    // comes from the second close of D:\BATCH\A.BAT; the collection's row keeps the default.
    f.nth = nth;
    return f;
}

// The rows stand in rising order of offset. Rows with the same message, such as the four of "Disk
// not ready", are told apart by the offset alone, so each row must fail at its own call and not at
// an earlier one.
INSTANTIATE_TEST_SUITE_P(
    Splitter, CallSitePlace,
    testing::Values(SiteCase{"OpenCollection", nothing, "", "File not found", "003C"},
                    SiteCase{"ReadLine", nothing, "\x1A", "Input past end of file", "0051"},
                    SiteCase{"CloseMemberBeforeStart",
                             [] { sim::arm_fault(failing_close("D:\\BATCH\\A.BAT", 2)); },
                             "START A.BAT\r\nx\r\nSTART B.BAT\r\n", "Disk not ready", "0083"},
                    SiteCase{"CheckMemberPath", nothing, "START ..\\X\r\n", "Bad file name", "00B2"},
                    SiteCase{"OpenMember", nothing, "START SUB\\X\r\n", "Path not found", "00C6"},
                    SiteCase{"CloseMemberAtEnd", [] { sim::arm_fault(failing_close("D:\\BATCH\\A.BAT", 2)); },
                             "START A.BAT\r\nx\r\nEND A.BAT\r\n", "Disk not ready", "00F4"},
                    SiteCase{"WriteMemberLine", [] { sim::set_disk_room('D', 600); },
                             "START A.BAT\r\n" + std::string(400, 'a') + "\r\n" + std::string(400, 'b') + "\r\n" +
                                 std::string(400, 'c') + "\r\n",
                             "Disk full", "011D"},
                    SiteCase{"TestCollectionEnd",
                             [] {
                                 // The collection fills the file buffer exactly: 13 bytes for the
                                 // START line, file_buffer_bytes - 15 of text and 2 for the last
                                 // CR LF. The first read delivers both lines, so the second read
                                 // comes with the test for the end, not with the reading of a
                                 // line.
                                 sim::Fault second_read = critical("read", platform::critical_code::not_ready);
                                 second_read.nth = 2;
                                 sim::arm_fault(second_read);
                             },
                             "START A.BAT\r\n" + std::string(splitter::file_buffer_bytes - 15, 'x') + "\r\n",
                             "Disk not ready", "012E"},
                    SiteCase{"PrintSummary",
                             [] {
                                 sim::redirect_standard_output();
                                 // The refusal is tied to the standard output handle. The test
                                 // reads the report from both outputs joined, so it does not
                                 // depend on which one receives it.
                                 sim::Fault refused =
                                     sim::failing_call("write", platform::dos_error::access_denied);
                                 refused.handle = platform::standard_output;
                                 sim::arm_fault(refused);
                             },
                             "START A.BAT\r\n", "Device I/O error", "0150"},
                    SiteCase{"CloseAll", [] { sim::arm_fault(failing_close("C:\\BATFILES")); }, "x\r\n",
                             "Disk not ready", "0189"}),
    [](const testing::TestParamInfo<SiteCase>& info) { return info.param.name; });

TEST_F(SplitterTest, ReturnPromptOnlyWhenBothHandlesAreTheConsole) {
    // SetUp redirected standard input, which suppresses the prompt; this reset makes both handles
    // the console again. No collection is added, so the run fails with "File not found" and
    // reaches the prompt.
    sim::reset();
    sim::add_directory("D:\\BATCH");
    // One key is already in the buffer and one arrives later. If the key typed ahead answered the
    // prompt, the later one would be left over and the check below would fail.
    sim::machine().keyboard.waiting.push_back({'x', 0x2D});
    sim::machine().keyboard.later.push_back({'y', 0x15});
    const std::string console = run();
    EXPECT_TRUE(console.ends_with("\r\nHit any key to return to system\r\n")) << console;
    EXPECT_THAT(sim::machine().keyboard.waiting, IsEmpty()) << "keys typed ahead are discarded";
    EXPECT_THAT(sim::machine().keyboard.later, IsEmpty()) << "one key is waited for";

    sim::reset();
    sim::add_directory("D:\\BATCH");
    // Standard input is the console in this half and output is not. A prompt after the report
    // would keep report_message from returning the bare message.
    sim::redirect_standard_output();
    EXPECT_EQ(report_message(run() + sim::machine().console.redirected_output), "File not found");
}

TEST_F(SplitterTest, SummaryGoesToRedirectedOutput) {
    sim::redirect_standard_output();
    // The returned console text is ignored, since the summary is expected in the redirected
    // output.
    split("START A.BAT\r\n");
    EXPECT_EQ(sim::machine().console.redirected_output, summary_1);
}

// A summary that redirected output refuses is reported, at the summary's own place, with the
// members written all the same.
TEST_F(SplitterTest, SummaryRefusedByRedirectedOutputIsReported) {
    sim::redirect_standard_output();
    sim::Fault fault =
        sim::critical_call("write", {.code = platform::critical_code::write_fault, .character_device = true});
    // Without the handle the fault would also match the write of "ECHO a" to the member, which
    // comes before the summary.
    fault.handle = platform::standard_output;
    sim::arm_fault(fault);
    split("START A.BAT\r\nECHO a\r\n");
    const std::string& output = sim::machine().console.redirected_output;
    // The report arrives through the same handle that refused the summary, so the fault stops one
    // write and lets the next ones pass.
    EXPECT_EQ(report_message(output), "Device I/O error");
    EXPECT_THAT(output, testing::Not(testing::HasSubstr("batch files in")));
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\A.BAT"), "ECHO a\r\n");
}

// What the splitter tells the machine beside a report: what it was doing, on which DOS path, and
// what it needs.
struct WordsCase {
    std::string name;
    std::function<void()> arrange;
    std::string collection;
    std::string message;
    // The four parts are checked one by one, so a failed test names the part that differs. An
    // empty need or path means that the splitter must leave it empty.
    platform::FailureWords words;
};

void PrintTo(const WordsCase& row, std::ostream* out) { *out << row.name; }

class FailureWordsTest : public SplitterTest, public testing::WithParamInterface<WordsCase> {};

TEST_P(FailureWordsTest, TellWhatTheSplitterWasDoing) {
    const WordsCase& c = GetParam();
    c.arrange();
    if (!c.collection.empty()) {
        sim::add_file("C:\\BATFILES", c.collection);
    }
    EXPECT_EQ(report_message(run() + sim::machine().console.redirected_output), c.message);
    const std::vector<sim::SimFailureNote>& notes = sim::machine().dos.failure_notes;
    // Exactly one note per failure. The ASSERT also guards the indexing of notes[0] below.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].message, c.message);
    EXPECT_EQ(notes[0].words.subject, c.words.subject);
    EXPECT_EQ(notes[0].words.doing, c.words.doing);
    EXPECT_EQ(notes[0].words.dos_path, c.words.dos_path);
    EXPECT_EQ(notes[0].words.need, c.words.need);
}

using platform::FailureSubject;

INSTANTIATE_TEST_SUITE_P(
    Splitter, FailureWordsTest,
    testing::Values(WordsCase{"MissingCollection",
                              [] {},
                              "",
                              "File not found",
                              {FailureSubject::file, "opening the collection", "C:\\BATFILES", ""}},
                    WordsCase{"EmptyCollection",
                              [] {},
                              "\x1a",
                              "Input past end of file",
                              {FailureSubject::file, "reading a line of the collection", "C:\\BATFILES",
                               "the collection is empty or begins with the byte 1Ah"}},
                    WordsCase{"LongLine",
                              [] {},
                              std::string(40000, 'x'),
                              "Out of string space",
                              {FailureSubject::file, "reading a line of the collection", "C:\\BATFILES",
                               "a line holds at most 32,767 bytes and ends in CR LF or CR"}},
                    WordsCase{"MissingOutputFolder",
                              [] {
                                  // Drops the D:\BATCH folder that SetUp made. The redirection
                                  // goes with it and must be put back, or the return prompt would
                                  // follow the report.
                                  sim::reset();
                                  sim::redirect_standard_input("");
                              },
                              "START a.bat\r\n",
                              "Path not found",
                              // The member's full path, as the program handed it to DOS.
                              {FailureSubject::file, "opening member", "D:\\BATCH\\A.BAT",
                               "the output folder D:\\BATCH\\ must exist"}},
                    WordsCase{"NameClimbingOut",
                              [] {},
                              "START ..\\A.BAT\r\n",
                              "Bad file name",
                              {FailureSubject::none, "checking the path of member", "D:\\BATCH\\..\\A.BAT",
                               "a member's name must be a DOS file name that keeps it inside D:\\BATCH\\"}},
                    WordsCase{"RefusedSummary",
                              [] {
                                  sim::redirect_standard_output();
                                  sim::Fault fault =
                                      sim::failing_call("write", platform::dos_error::access_denied);
                                  fault.handle = platform::standard_output;
                                  sim::arm_fault(fault);
                              },
                              "START A.BAT\r\n",
                              "Device I/O error",
                              {FailureSubject::standard_output, "printing the summary", "", ""}}),
    [](const testing::TestParamInfo<WordsCase>& info) { return info.param.name; });

// A collection read as one line that holds line feeds, with no member written, is noted; one
// with a carriage return, or one that wrote a member, is not.
TEST_F(SplitterTest, LineFeedsAloneAreNotedWhenNothingWasWritten) {
    // Without a carriage return the three lines are one, which begins with a semicolon, so its
    // START is not a marker and nothing is written.
    EXPECT_EQ(split("; made on Linux\nSTART A.BAT\nEND A\n"), summary_0);
    EXPECT_EQ(sim::machine().dos.bare_line_feed_notes, std::vector<std::string>{"C:\\BATFILES"});

    sim::reset();
    sim::add_directory("D:\\BATCH");
    sim::redirect_standard_input("");
    // Still no member, but the one CR LF is enough to keep the note away.
    EXPECT_EQ(split("; a\nb\r\nc\n"), summary_0);
    EXPECT_THAT(sim::machine().dos.bare_line_feed_notes, IsEmpty());

    sim::reset();
    sim::add_directory("D:\\BATCH");
    sim::redirect_standard_input("");
    // The line feed sits inside a member's line. It is content there, and the member written rules
    // the note out.
    EXPECT_EQ(split("START A.BAT\r\nECHO a\nb\r\n"), summary_1);
    EXPECT_THAT(sim::machine().dos.bare_line_feed_notes, IsEmpty());
}

// The machine hears that the report is out, so that it can show its note before the return
// prompt: once for a failure, never for a normal end.
TEST_F(SplitterTest, TheMachineHearsOfEachReportMade) {
    // END without a blank is content, so the member is still open when the collection ends; that
    // is a normal end and makes no report.
    EXPECT_EQ(split("START A.BAT\r\nEND\r\n"), summary_1);
    EXPECT_EQ(sim::machine().dos.reports_made, 0);

    sim::reset();
    // D:\BATCH is left out on purpose after the reset, so opening the member fails.
    sim::redirect_standard_input("");
    split("START A.BAT\r\n");
    EXPECT_EQ(sim::machine().dos.reports_made, 1) << "no D:\\BATCH\\ folder: one report";
}

struct StartCase {
    std::string name;
    std::function<void()> arrange;
    std::string console;
    // Separate from the fixture's own exit_code, which stays -1 here because these cases do not go
    // through run().
    int exit_code;
};

void PrintTo(const StartCase& row, std::ostream* out) { *out << row.name; }

class StartUp : public SplitterTest, public testing::WithParamInterface<StartCase> {};

// The collection would produce A.BAT if the main routine ran. That the file is absent and the
// critical error handler was not installed even once shows that the program ended before it.
TEST_P(StartUp, EndsBeforeTheMainRoutine) {
    const StartCase& c = GetParam();
    sim::add_file("C:\\BATFILES", "START A.BAT\r\n");
    c.arrange();
    // Called directly, since run() insists on exit code 0 and the last row expects 255.
    EXPECT_EQ(splitter::run_quarneld(), c.exit_code);
    EXPECT_EQ(sim::machine().console.output, c.console);
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\A.BAT"), std::nullopt);
    EXPECT_EQ(sim::machine().dos.critical_handler_installs, 0);
}

// A version is a pair of major and minor number, so {2, 0} falls short of 2.10. DOS 1 ends without
// a word, while 2.0 gets the message. Too little memory is reported with exit code 0, and missing
// room for data and stack with 255.
INSTANTIATE_TEST_SUITE_P(
    Splitter, StartUp,
    testing::Values(StartCase{"Dos1",
                              [] {
                                  sim::machine().dos.version = {1, 25};
                              },
                              "", 0},
                    StartCase{"Dos2_0",
                              [] {
                                  sim::machine().dos.version = {2, 0};
                              },
                              "\r\nRequires DOS 2.10 or later\r\n", 0},
                    StartCase{"OutOfMemory", [] { sim::machine().console.free_memory_bytes = 1024; },
                              "\r\nOut of memory\r\n", 0},
                    StartCase{"NoRoomForDataAndStack", [] { sim::machine().console.startup_room = false; },
                              "\r\nNot enough room for data and stack\r\n", 255}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST_F(SplitterTest, Dos2_10IsEnough) {
    // The lowest version accepted; with the row Dos2_0 above it brackets the limit.
    sim::machine().dos.version = {2, 10};
    EXPECT_EQ(split("START A.BAT\r\n"), summary_1);
}

}  // namespace
