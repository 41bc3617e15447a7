// The real programs answer --help, -h, /? and --version on standard output, exit 0, and touch
// neither the files of the drives nor the terminal's modes; another first argument that begins
// with "-" is refused with status 2, touching nothing; any other argument still runs the program.
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_whole_file;
using test_support::write_whole_file;

struct ProgramRow {
    const char* name;
    const char* path;
    const char* manual_page;
};

void PrintTo(const ProgramRow& row, std::ostream* out) { *out << row.name; }

const ProgramRow program_rows[] = {
    {"Quarneld", QUARNELD_PATH, "man 1 quarneld"},
    {"Fosmirte", FOSMIRTE_PATH, "man 1 fosmirte"},
};

// Everything in the folder, each file with its contents, so a run that wrote anything shows.
std::string picture_of(const fs::path& folder) {
    std::string picture;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        picture +=
            entry.path().string() + (entry.is_directory() ? "/" : "=" + read_whole_file(entry.path())) + "\n";
    }
    return picture;
}

class HostOptionsEndToEnd : public testing::TestWithParam<ProgramRow> {
protected:
    void SetUp() override {
        write_whole_file(scratch.path() / "BATFILES", "START A.BAT\r\nECHO new\r\nEND A\r\n");
        fs::create_directory(scratch.path() / "BATCH");
        write_whole_file(scratch.path() / "BATCH" / "A.BAT", "old\r\n");
    }

    test_support::ProcessResult run(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{GetParam().path};
        command.insert(command.end(), arguments.begin(), arguments.end());
        // No drive variables: both drives are the working directory, which holds BATFILES and BATCH.
        return test_support::run_process(command, {}, scratch.path());
    }

    test_support::TemporaryDirectory scratch;
};

TEST_P(HostOptionsEndToEnd, HelpPrintsTheUsageAndWritesNothing) {
    const std::string before = picture_of(scratch.path());
    for (const char* help : {"--help", "-h", "/?"}) {
        SCOPED_TRACE(help);
        const test_support::ProcessResult result = run({help, "ignored"});
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_THAT(result.output, testing::StartsWith("Usage: "));
        EXPECT_THAT(result.output, testing::HasSubstr("DOS_DRIVE_X"));
        EXPECT_THAT(result.output, testing::HasSubstr(GetParam().manual_page));
        EXPECT_THAT(result.output, testing::Not(testing::HasSubstr("\r")));
        EXPECT_THAT(result.output, testing::Not(testing::HasSubstr("\x1b")));
        EXPECT_EQ(result.errors, "");
        // Every line fits an 80-column terminal without wrapping.
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LT(line.size(), 80u) << line;
        }
    }
    EXPECT_EQ(picture_of(scratch.path()), before);
}

TEST_P(HostOptionsEndToEnd, VersionPrintsTheVersionCopyrightAndLicenceAndWritesNothing) {
    const std::string before = picture_of(scratch.path());
    const test_support::ProcessResult result = run({"--version"});
    EXPECT_EQ(result.exit_code, 0);
    std::vector<std::string> lines;
    std::istringstream stream(result.output);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 3u) << result.output;
    EXPECT_THAT(lines[0], testing::MatchesRegex("[a-z]+ \\(dosprograms\\) [0-9]+\\.[0-9]+\\.[0-9]+"));
    EXPECT_THAT(lines[1], testing::MatchesRegex("Copyright \\(C\\) [0-9]{4} .+"));
    EXPECT_THAT(lines[2], testing::StartsWith("License MIT"));
    EXPECT_EQ(picture_of(scratch.path()), before);
}

// A typo of an option, or an option the programs do not know, must not run the job: one line
// names it, shown as outside text is (control bytes escaped, so the line stays one line and drives
// no terminal), one points to --help, and nothing in the folder changes.
TEST_P(HostOptionsEndToEnd, AnUnknownOptionIsRefusedAndWritesNothing) {
    const std::string before = picture_of(scratch.path());
    const std::string name = fs::path(GetParam().path).filename().string();
    const std::vector<std::pair<std::string, std::string>> rows{
        {"--hel", "'--hel'"},
        {"--HELP", "'--HELP'"},
        {"-x", "'-x'"},
        {"--versions", "'--versions'"},
        {"-", "'-'"},
        {"-it's", "'-it'\\''s'"},
        {"-\x1b]2;PWNED\a", "'-'$'\\033'']2;PWNED'$'\\a'"},
        {"-\nTry me", "'-'$'\\n''Try me'"},
        {"-\xc2\x9b"
         "2J\xff",
         "'-'$'\\302\\233''2J'$'\\377'"},
    };
    for (const auto& [argument, shown] : rows) {
        SCOPED_TRACE(shown);
        const test_support::ProcessResult result =
            test_support::run_process({GetParam().path, argument}, {{"LC_ALL", "C.UTF-8"}}, scratch.path());
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors,
                  name + ": unrecognized option " + shown + "\nTry '" + name + " --help' for more information.\n");
    }
    EXPECT_EQ(picture_of(scratch.path()), before);
}

// Standard output that refuses the text, a full device or one closed before the start: status 1
// and a word on standard error, as the GNU tools do.
TEST_P(HostOptionsEndToEnd, ARefusedHelpTextEndsWithAWriteError) {
    const std::string name = fs::path(GetParam().path).filename().string();
    for (const char* option : {"--help", "--version"}) {
        for (const auto& [redirection, reason] :
             {std::pair{">/dev/full", "No space left on device"}, std::pair{">&-", "Bad file descriptor"}}) {
            SCOPED_TRACE(std::string(option) + " " + redirection);
            const test_support::ProcessResult result =
                test_support::run_process({"/bin/sh", "-c", std::string("exec \"$0\" \"$1\" ") + redirection,
                                           GetParam().path, option},
                                          {}, scratch.path());
            EXPECT_EQ(result.exit_code, 1);
            EXPECT_EQ(result.errors, name + ": write error: " + reason + "\n");
        }
    }
}

// On a terminal: the output is the text alone, with no control sequence, and the terminal's modes
// are as they were.
TEST_P(HostOptionsEndToEnd, HelpOnATerminalLeavesItsModesAlone) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave_name = ptsname(master);
    const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);

    const pid_t child = fork();
    if (child == 0) {
        setsid();
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        close(master);
        close(slave);
        test_support::exec_in({GetParam().path, "--help"}, {}, scratch.path());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc), 0);

    std::string shown;
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    close(slave);
    close(master);
    EXPECT_THAT(shown, testing::StartsWith("Usage: "));
    EXPECT_THAT(shown, testing::Not(testing::HasSubstr("\x1b")));
}

INSTANTIATE_TEST_SUITE_P(HostOptions, HostOptionsEndToEnd, testing::ValuesIn(program_rows),
                         [](const testing::TestParamInfo<ProgramRow>& info) { return info.param.name; });

// A first argument that does not begin with "-", or a first "--", is ignored as a command tail is,
// with all that follow it: the splitter runs and replaces A.BAT, and a note on standard error
// names what it ignored.
TEST(HostOptionsSplitter, AnotherArgumentStillRunsTheSplitWithANote) {
    struct Row {
        std::vector<std::string> arguments;
        std::string note;
    };
    const Row rows[] = {
        {{"x", "-h", "--help"}, "quarneld: the command line is ignored, as on DOS: 'x' '-h' '--help'\n"},
        {{"mine.txt"}, "quarneld: the command line is ignored, as on DOS: 'mine.txt'\n"},
        {{"--", "-x", "a b"}, "quarneld: the command line is ignored, as on DOS: '-x' 'a b'\n"},
        {{"--"}, ""},
        {{"\x1b[2J\n"}, "quarneld: the command line is ignored, as on DOS: $'\\033''[2J'$'\\n'\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        test_support::TemporaryDirectory scratch;
        write_whole_file(scratch.path() / "BATFILES", "START A.BAT\r\nECHO new\r\nEND A\r\n");
        fs::create_directory(scratch.path() / "BATCH");
        std::vector<std::string> command{QUARNELD_PATH};
        command.insert(command.end(), row.arguments.begin(), row.arguments.end());
        const test_support::ProcessResult result = test_support::run_process(command, {}, scratch.path());
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.output, " 1 batch files in C:\\BATFILES written to D:\\BATCH\\\r\n");
        EXPECT_EQ(result.errors, row.note);
        EXPECT_EQ(read_whole_file(scratch.path() / "BATCH" / "A.BAT"), "ECHO new\r\n");
    }
}

}  // namespace
