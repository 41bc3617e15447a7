// Faults from outside, on the real programs: the splitter stopped by SIGTERM in the middle of a
// large collection, standard output that takes nothing (a closed pipe, a full device), the
// blanker in a real terminal flooded with window-size signals and stopped by SIGTERM, and
// collections at the limits (100,000 members, lines of the longest length).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/failure_report.h"
#include "support/file_system_watches.h"
#include "support/process.h"
#include "support/room.h"
#include "support/terminal_capture.h"
#include "support/tmux.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::is_clock_text;
using test_support::read_whole_file;
using test_support::wait_until;
using test_support::write_whole_file;

// How long a child may take before it counts as hanging: long enough for a loaded machine.
constexpr auto patience = 30s;
// How long a child that writes a great many files may go without writing one before it counts as
// hanging: its whole time is the file system's (a small btrfs image took 40 s for 100,000
// members, a file system without watches minutes), and how fast it should be is the benchmarks'
// business.
constexpr auto stall_patience = 2min;

// Where a child's standard output goes.
enum class Output {
    pipe,         // a pipe that the test reads to its end
    closed_pipe,  // a pipe whose reading end is closed before the child starts
    full_device,  // /dev/full: every write fails for lack of space
    closed,       // no standard output at all: descriptor 1 is closed when the child starts
};

// A program started as a child process, in a session of its own so that it has no terminal; its
// standard error goes to the errors file when one is named.
class Child {
public:
    Child(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
          const fs::path& directory, Output output, const std::optional<fs::path>& input = std::nullopt,
          const std::optional<fs::path>& errors = std::nullopt) {
        int ends[2] = {-1, -1};
        if (output != Output::full_device && output != Output::closed && pipe(ends) != 0) {
            return;
        }
        if (output == Output::closed_pipe) {
            close(ends[0]);
            ends[0] = -1;
        }
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            if (output != Output::closed) {
                dup2(output == Output::full_device ? open("/dev/full", O_WRONLY) : ends[1], STDOUT_FILENO);
            }
            const int in = open(input ? input->c_str() : "/dev/null", O_RDONLY);
            dup2(in, STDIN_FILENO);
            if (errors) {
                dup2(open(errors->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
            }
            if (output == Output::closed) {
                close(STDOUT_FILENO);  // last, so that no descriptor opened above took its number
            }
            test_support::exec_in(arguments, environment, directory);
        }
        if (ends[1] >= 0) {
            close(ends[1]);
        }
        output_fd_ = ends[0];
    }

    ~Child() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_fd_ >= 0) {
            close(output_fd_);
        }
    }

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }

    // Reads the output to its end and waits for the child; a child still running after the time
    // waited is killed and counts as hanging (exit code -1, signal 0). With a measure of its
    // progress, the time waited starts again whenever the measure has moved.
    test_support::ProcessResult finish(std::chrono::milliseconds waited = patience,
                                       const std::function<std::size_t()>& progress = {}) {
        test_support::ProcessResult result;
        auto deadline = std::chrono::steady_clock::now() + waited;
        std::size_t progressed = progress ? progress() : 0;
        if (output_fd_ >= 0) {
            fcntl(output_fd_, F_SETFL, O_NONBLOCK);
        }
        for (;;) {
            if (output_fd_ >= 0) {
                char buffer[65536];
                ssize_t got = 0;
                while ((got = read(output_fd_, buffer, sizeof buffer)) > 0) {
                    result.output.append(buffer, static_cast<std::size_t>(got));
                }
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline && progress) {
                const std::size_t now = progress();
                if (now != progressed) {
                    progressed = now;
                    deadline = std::chrono::steady_clock::now() + waited;
                }
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                status_ = -1;
                return result;
            }
            std::this_thread::sleep_for(1ms);
        }
        if (output_fd_ >= 0) {
            char buffer[65536];
            ssize_t got = 0;
            while ((got = read(output_fd_, buffer, sizeof buffer)) > 0) {
                result.output.append(buffer, static_cast<std::size_t>(got));
            }
        }
        if (WIFEXITED(*status_)) {
            result.exit_code = WEXITSTATUS(*status_);
        } else if (WIFSIGNALED(*status_)) {
            result.signal = WTERMSIG(*status_);
        }
        return result;
    }

private:
    pid_t pid_ = -1;
    int output_fd_ = -1;
    std::optional<int> status_;
};

// Drives C: and D: in a temporary directory, with D:\BATCH\ ready for the members.
class SplitterFaults : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(c_drive());
        fs::create_directories(batch());
    }

    fs::path c_drive() const { return scratch_.path() / "c"; }
    fs::path batch() const { return scratch_.path() / "d" / "BATCH"; }
    std::map<std::string, std::string> drives() const {
        return {{"DOS_DRIVE_C", c_drive().string()}, {"DOS_DRIVE_D", (scratch_.path() / "d").string()}};
    }

    // The member files' names, sorted.
    std::vector<std::string> member_names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(batch())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    test_support::TemporaryDirectory scratch_;
};

std::string member_name(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "M%07d.BAT", number);
    return name;
}

// The lines of one member of the large collection, each with its CR LF: lines of 20 to 139
// bytes that name their member and their place, so that a line out of place shows.
std::string member_lines(int number, std::size_t bytes) {
    std::string lines;
    for (int line = 1; lines.size() < bytes; ++line) {
        const std::string head = "ECHO member " + std::to_string(number) + " line " + std::to_string(line) + " ";
        const std::size_t length = 20 + static_cast<std::size_t>((number * 31 + line * 17) % 120);
        std::string text = head;
        while (text.size() < length) {
            text += static_cast<char>('a' + (text.size() + static_cast<std::size_t>(line)) % 26);
        }
        lines += text + "\r\n";
    }
    return lines;
}

// Whether a member file is a run of whole CR LF lines from the start of its member's lines.
bool is_whole_lines_prefix(const std::string& file, const std::string& lines) {
    return lines.starts_with(file) && (file.empty() || file.ends_with("\r\n"));
}

// Writes a collection of members of about member_bytes each, in large pieces.
void write_large_collection(const fs::path& file, int members, std::size_t member_bytes) {
    std::FILE* collection = std::fopen(file.c_str(), "wb");
    ASSERT_NE(collection, nullptr);
    for (int number = 1; number <= members; ++number) {
        const std::string member = "START " + member_name(number) + "\r\n" + member_lines(number, member_bytes) +
                                   "END " + member_name(number) + "\r\n";
        std::fwrite(member.data(), 1, member.size(), collection);
    }
    std::fclose(collection);
}

// After a signal in the middle of the large collection: the splitter ended through its end step,
// every member closed before it is whole, and the one open at the signal holds whole lines.
void expect_ended_in_whole_lines(const test_support::ProcessResult& result, const std::vector<std::string>& names,
                                 const fs::path& batch, int members, std::size_t member_bytes) {
    EXPECT_EQ(result.signal, 0) << "the splitter catches the signal";
    EXPECT_EQ(result.exit_code, 0) << "and ends through its end step";
    EXPECT_EQ(result.output, "") << "with neither the summary line nor a report";
    ASSERT_FALSE(names.empty());
    ASSERT_LT(names.size(), static_cast<std::size_t>(members)) << "the signal came before the end";
    for (std::size_t index = 0; index < names.size(); ++index) {
        const int number = static_cast<int>(index) + 1;
        ASSERT_EQ(names[index], member_name(number)) << "the members are written in order, none skipped";
        const std::string file = read_whole_file(batch / names[index]);
        const std::string lines = member_lines(number, member_bytes);
        if (index + 1 < names.size()) {
            EXPECT_EQ(file.size(), lines.size()) << names[index] << " was closed before the signal";
            EXPECT_TRUE(file == lines) << names[index] << " holds its lines";
        } else {
            EXPECT_TRUE(is_whole_lines_prefix(file, lines))
                << names[index] << ", open at the signal, holds whole lines from its start (" << file.size()
                << " of " << lines.size() << " bytes)";
        }
    }
}

// Each way the host makes sure of the space of gathered bytes, chosen through DOS_HOST_SPACE: by
// the volume, exact reservations, and the budget alone.
class SplitterSpaceWay : public SplitterFaults, public testing::WithParamInterface<const char*> {
protected:
    std::map<std::string, std::string> drives_and_way() const {
        std::map<std::string, std::string> environment = drives();
        environment["DOS_HOST_SPACE"] = GetParam();
        return environment;
    }
};

TEST_P(SplitterSpaceWay, TerminationInTheMiddleLeavesClosedMembersWholeAndTheLastOneInWholeLines) {
    // About 200 MB in 2,000 members of 100 KB.
    constexpr int members = 2000;
    constexpr std::size_t member_bytes = 100 * 1024;
    // The collection and, at worst, all its members.
    if (const auto short_of =
            test_support::short_of_room(scratch_.path(), 2 * members * member_bytes, members + 10)) {
        GTEST_SKIP() << *short_of;
    }
    write_large_collection(c_drive() / "BATFILES", members, member_bytes);
    Child splitter({QUARNELD_PATH}, drives_and_way(), scratch_.path(), Output::pipe);
    ASSERT_GT(splitter.pid(), 0);
    // The signal comes once a few members are written, well before the end.
    ASSERT_TRUE(wait_until([&] { return member_names().size() >= 10; }, 1ms));
    ASSERT_EQ(kill(splitter.pid(), SIGTERM), 0);
    const test_support::ProcessResult result = splitter.finish();
    expect_ended_in_whole_lines(result, member_names(), batch(), members, member_bytes);
}

INSTANTIATE_TEST_SUITE_P(Faults, SplitterSpaceWay, testing::Values("by_volume", "exact", "budget"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });


// Every signal whose default action ends the process and that can be caught (but SIGINT, SIGPIPE
// and SIGXFSZ, which the splitter ignores) ends it through its end step as SIGTERM does.
struct SignalRow {
    const char* name;
    int number;
};

std::ostream& operator<<(std::ostream& out, const SignalRow& row) { return out << row.name; }

const SignalRow signal_rows[] = {
    {"HUP", SIGHUP},       {"QUIT", SIGQUIT},   {"USR1", SIGUSR1},        {"USR2", SIGUSR2}, {"ALRM", SIGALRM},
    {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF},   {"XCPU", SIGXCPU},        {"IO", SIGIO},     {"STKFLT", SIGSTKFLT},
    {"PWR", SIGPWR},       {"RTMIN", SIGRTMIN}, {"RTMIN8", SIGRTMIN + 8},
};

class SplitterSignal : public SplitterFaults, public testing::WithParamInterface<SignalRow> {};

TEST_P(SplitterSignal, InTheMiddleLeavesTheOpenMemberInWholeLines) {
    // About 100 MB in 40 members of 2.5 MB: several of the host's 1 MiB write-outs a member.
    constexpr int members = 40;
    constexpr std::size_t member_bytes = 2560 * 1024;
    // The collection and, at worst, all its members.
    if (const auto short_of =
            test_support::short_of_room(scratch_.path(), 2 * members * member_bytes, members + 10)) {
        GTEST_SKIP() << *short_of;
    }
    write_large_collection(c_drive() / "BATFILES", members, member_bytes);
    Child splitter({QUARNELD_PATH}, drives(), scratch_.path(), Output::pipe);
    ASSERT_GT(splitter.pid(), 0);
    // The splitter is stopped once a few members are written, wherever it then is; the signal
    // comes while it stands and is taken when it goes on.
    ASSERT_TRUE(wait_until([&] { return member_names().size() >= 3; }, 1ms));
    ASSERT_EQ(kill(splitter.pid(), SIGSTOP), 0);
    ASSERT_EQ(kill(splitter.pid(), GetParam().number), 0);
    ASSERT_EQ(kill(splitter.pid(), SIGCONT), 0);
    const test_support::ProcessResult result = splitter.finish();
    expect_ended_in_whole_lines(result, member_names(), batch(), members, member_bytes);
}

INSTANTIATE_TEST_SUITE_P(Faults, SplitterSignal, testing::ValuesIn(signal_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard output that takes nothing: both programs still end with exit code 0, untouched by
// SIGPIPE, and the splitter's members are written all the same. The summary that standard output
// refused is reported, on standard error since standard output takes nothing: a short write as
// "Disk full", a refused one as "Device I/O error".
struct DeadOutput {
    const char* name;
    Output output;
    const char* report;
};

void PrintTo(const DeadOutput& row, std::ostream* out) { *out << row.name; }

class SplitterDeadOutput : public SplitterFaults, public testing::WithParamInterface<DeadOutput> {};

TEST_P(SplitterDeadOutput, EndsCleanlyWithTheMembersWrittenAndTheSummaryReported) {
    write_whole_file(c_drive() / "BATFILES", "START A.BAT\r\none\r\nEND \r\nSTART B.BAT\r\ntwo\r\n");
    const fs::path errors = scratch_.path() / "errors";
    Child splitter({QUARNELD_PATH}, drives(), scratch_.path(), GetParam().output, std::nullopt, errors);
    const test_support::ProcessResult result = splitter.finish();
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(read_whole_file(batch() / "A.BAT"), "one\r\n");
    EXPECT_EQ(read_whole_file(batch() / "B.BAT"), "two\r\n");
    EXPECT_THAT(read_whole_file(errors),
                testing::StartsWith(std::string("\r\n") + GetParam().report + " in module QUARNELD at address "));
}

const DeadOutput dead_outputs[] = {{"ClosedPipe", Output::closed_pipe, "Device I/O error"},
                                   {"FullDevice", Output::full_device, "Disk full"},
                                   {"ClosedDescriptor", Output::closed, "Device I/O error"}};

INSTANTIATE_TEST_SUITE_P(Faults, SplitterDeadOutput, testing::ValuesIn(dead_outputs),
                         [](const auto& info) { return std::string(info.param.name); });

// The blanker without a terminal, its message and its q from redirected input.
class BlankerDeadOutput : public testing::TestWithParam<DeadOutput> {
protected:
    test_support::TemporaryDirectory scratch_;
};

TEST_P(BlankerDeadOutput, EndsCleanly) {
    const fs::path input = scratch_.path() / "keys";
    write_whole_file(input, "hello\r\nxyzq");
    Child blanker({FOSMIRTE_PATH}, {}, scratch_.path(), GetParam().output, input);
    const test_support::ProcessResult result = blanker.finish();
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 0) << "exit code -1 is a blanker that did not end";
}

INSTANTIATE_TEST_SUITE_P(Faults, BlankerDeadOutput, testing::ValuesIn(dead_outputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SplitterFaults, HundredThousandMembersAreAllWritten) {
    // Where the host's watches cannot see every change (FUSE, a network file system) it reads the
    // folder again for every member, a time that grows with the folder: 100,000 members took over
    // 20 minutes that way, so there 33,000, still past 32,767.
    const int members =
        test_support::file_system_kind(scratch_.path()).watched == test_support::WatchedChanges::every ? 100'000
                                                                                                       : 33'000;
    if (const auto short_of = test_support::short_of_room(scratch_.path(), members * 48, members + 10)) {
        GTEST_SKIP() << *short_of;
    }
    std::string collection;
    collection.reserve(static_cast<std::size_t>(members) * 48);
    for (int number = 1; number <= members; ++number) {
        collection += "START " + member_name(number) + "\r\nECHO " + std::to_string(number) + "\r\nEND \r\n";
    }
    write_whole_file(c_drive() / "BATFILES", collection);
    Child splitter({QUARNELD_PATH}, drives(), scratch_.path(), Output::pipe);
    const test_support::ProcessResult result = splitter.finish(stall_patience, [&] {
        const fs::directory_iterator entries(batch());
        return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
    });
    EXPECT_EQ(result.exit_code, 0) << "exit code -1 is a splitter that wrote no member for two minutes";
    // The count goes on past 32,767 instead of wrapping to a negative number.
    EXPECT_EQ(result.output,
              " " + std::to_string(members) + " batch files in C:\\BATFILES written to D:\\BATCH\\\r\n")
        << "the count goes on past 32,767 instead of wrapping";
    const std::vector<std::string> names = member_names();
    ASSERT_EQ(names.size(), static_cast<std::size_t>(members));
    for (int number = 1; number <= members; ++number) {
        const std::string& name = names[static_cast<std::size_t>(number) - 1];
        ASSERT_EQ(name, member_name(number));
        ASSERT_EQ(read_whole_file(batch() / name), "ECHO " + std::to_string(number) + "\r\n") << name;
    }
}

// Lines of the longest length a text holds, 32,767 bytes, across the file layer's blocks; one
// byte more is "Out of string space", after which the members written so far stay whole.
TEST_F(SplitterFaults, LinesOfTheLongestLengthAreCopiedWhole) {
    const std::string a(32767, 'a');
    const std::string with_line_feed = std::string(16000, 'b') + "\n" + std::string(16766, 'c');
    const std::string c(32767, 'c');
    write_whole_file(c_drive() / "BATFILES",
                     "START A.BAT\r\n" + a + "\r\n" + with_line_feed + "\r\nEND \r\nSTART B.BAT\r\n" + c);
    Child splitter({QUARNELD_PATH}, drives(), scratch_.path(), Output::pipe);
    const test_support::ProcessResult result = splitter.finish();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, " 2 batch files in C:\\BATFILES written to D:\\BATCH\\\r\n");
    EXPECT_TRUE(read_whole_file(batch() / "A.BAT") == a + "\r\n" + with_line_feed + "\r\n")
        << "a line feed inside a line belongs to it";
    EXPECT_TRUE(read_whole_file(batch() / "B.BAT") == c + "\r\n") << "the last line without a line end";
}

TEST_F(SplitterFaults, LineOneByteTooLongEndsWithOutOfStringSpace) {
    const std::string longest(32767, 'x');
    write_whole_file(c_drive() / "BATFILES",
                     "START A.BAT\r\n" + longest + "\r\nSTART B.BAT\r\nfirst\r\n" + longest + "y\r\nnever\r\n");
    Child splitter({QUARNELD_PATH}, drives(), scratch_.path(), Output::pipe);
    const test_support::ProcessResult result = splitter.finish();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(test_support::report_message(result.output), "Out of string space");
    EXPECT_TRUE(read_whole_file(batch() / "A.BAT") == longest + "\r\n");
    EXPECT_EQ(read_whole_file(batch() / "B.BAT"), "first\r\n") << "the lines before the failure stay";
}

// A stack limit too small for the programs' deepest paths ends either one at once with the
// earliest start-up failure, before anything deep runs; a limit with room enough runs as usual.
// At 16 KiB and below the system's dynamic loader itself may run out of stack before the
// program's first instruction (the splitter often, the blanker now and then, depending on where
// the system places the stack), which no check of the program can answer, so the rows start at
// 20 KiB. The program starts with the same few bytes on its stack wherever the test runs: one
// variable, and a short path to it (a link in the test's folder), since near the edge a few KiB
// of the caller's environment or of a long path leave the loader too little.
struct StackRow {
    const char* name;
    const char* program;
    int limit_kib;
    bool room;  // the limit leaves the programs the room they need
};

std::ostream& operator<<(std::ostream& out, const StackRow& row) { return out << row.name; }

const StackRow stack_rows[] = {
    {"Quarneld24KiB", QUARNELD_PATH, 24, false},   {"Quarneld32KiB", QUARNELD_PATH, 32, false},
    {"Quarneld64KiB", QUARNELD_PATH, 64, false},   {"Quarneld255KiB", QUARNELD_PATH, 255, false},
    {"Quarneld1MiB", QUARNELD_PATH, 1024, true},   {"Fosmirte20KiB", FOSMIRTE_PATH, 20, false},
    {"Fosmirte64KiB", FOSMIRTE_PATH, 64, false},   {"Fosmirte128KiB", FOSMIRTE_PATH, 128, false},
    {"Fosmirte255KiB", FOSMIRTE_PATH, 255, false}, {"Fosmirte1MiB", FOSMIRTE_PATH, 1024, true},
};

class StackLimit : public testing::TestWithParam<StackRow> {
protected:
    test_support::TemporaryDirectory scratch_;
};

TEST_P(StackLimit, TooSmallEndsWithTheEarliestStartUpFailure) {
    const StackRow& row = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    if (row.limit_kib < 64) {
        GTEST_SKIP() << "the sanitizer's runtime starts before the program and needs more stack";
    }
#endif
    // The programs of another machine are started by a launcher script under its emulator,
    // whose own start-up (qemu-user's) crashes at 20 KiB and below.
    if (row.limit_kib < 24 && read_whole_file(row.program).starts_with("#!")) {
        GTEST_SKIP() << "the emulator that runs another machine's program crashes with a stack "
                        "of 20 KiB or less";
    }
    fs::create_symlink(row.program, scratch_.path() / "program");
    const std::string command = "unset PWD && ulimit -s " + std::to_string(row.limit_kib) + " && exec ./program";
    // Several runs, since where the system places the stack changes from run to run.
    for (int run = 0; run < 5; ++run) {
        const test_support::ProcessResult result =
            test_support::run_process({"/usr/bin/env", "-i", "TERM=xterm", "/bin/sh", "-c", command}, {},
                                      scratch_.path());
        EXPECT_EQ(result.signal, 0) << "run " << run;
        if (row.room) {
            EXPECT_EQ(result.exit_code, 0) << "run " << run;
            EXPECT_THAT(result.output, testing::HasSubstr(" in module "))
                << "the usual report of the missing input";
        } else {
            EXPECT_EQ(result.exit_code, 255) << "run " << run;
            EXPECT_EQ(result.output, "\r\nNot enough room for data and stack\r\n") << "run " << run;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, StackLimit, testing::ValuesIn(stack_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// A clock text "hh:mm:ss" anywhere in a screen row.
bool holds_clock(const std::string& row) {
    for (std::size_t at = 0; at + 8 <= row.size(); ++at) {
        if (is_clock_text(row.substr(at, 8))) {
            return true;
        }
    }
    return false;
}

// The blanker in a pane of 80x25, started from a script that records the terminal modes before
// and after it and its process number.
class BlankerTerminalFaults : public testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::string> command{
            "/bin/sh", "-c",
            "stty -a > before; "
            "sh -c 'echo $$ > pid.part && mv pid.part pid && exec \"$0\"' \"$1\"; "
            "status=$?; stty -a > after; exit $status",
            "sh", FOSMIRTE_PATH};
        pane_.emplace(test_support::TerminalSize{80, 25}, command, scratch_.path());
        ASSERT_EQ(pane_->started().exit_code, 0) << pane_->started().output;
        ASSERT_TRUE(wait_until([&] { return fs::exists(scratch_.path() / "pid"); }));
        pid_ = std::stoi(read_whole_file(scratch_.path() / "pid"));
    }

    std::vector<std::string> rows() { return pane_->rows(); }

    std::string screen() { return pane_->text(); }

    bool shows(const std::string& text) { return screen().find(text) != std::string::npos; }

    bool shows_clock() {
        const std::vector<std::string> shown = rows();
        return std::any_of(shown.begin(), shown.end(), holds_clock);
    }

    // The display cycle's screen and nothing else, on the whole pane of 25 rows: the message and
    // one clock, every other cell blank. Cells that a resize left from an earlier screen show
    // until the blanker repaints.
    bool shows_only(const std::string& message) {
        const std::vector<std::string> shown = rows();
        if (shown.size() != 25) {
            return false;
        }
        int clocks = 0;
        bool message_seen = false;
        for (std::string row : shown) {
            if (const std::size_t at = row.find(message); at != std::string::npos) {
                message_seen = true;
                row.replace(at, message.size(), std::string(message.size(), ' '));
            }
            if (holds_clock(row)) {
                ++clocks;
                continue;
            }
            if (row.find_first_not_of(' ') != std::string::npos) {
                return false;
            }
        }
        return message_seen && clocks == 1;
    }

    void type(const std::string& text) { ASSERT_TRUE(pane_->type(text)); }
    void press(const std::string& key) { ASSERT_TRUE(pane_->press(key)); }

    // Many window-size signals in a burst, with real resizes of the pane among them, ending at
    // the pane's first size.
    void storm_of_resizes() {
        const test_support::TerminalSize sizes[] = {{60, 20}, {100, 30}, {40, 12}, {80, 25}};
        for (const test_support::TerminalSize size : sizes) {
            for (int i = 0; i < 500; ++i) {
                ASSERT_EQ(kill(pid_, SIGWINCH), 0) << "the blanker is still there";
            }
            ASSERT_TRUE(pane_->resize(size));
        }
    }

    bool ended() { return pane_->exit_status().has_value(); }

    void expect_terminal_in_order() { test_support::expect_terminal_put_back(*pane_, scratch_.path()); }

    test_support::TemporaryDirectory scratch_;
    std::optional<test_support::TmuxPane> pane_;
    pid_t pid_ = -1;
};

TEST_F(BlankerTerminalFaults, ResizeStormsDuringEntryAndDisplayChangeNothingAndQStillEnds) {
    ASSERT_TRUE(wait_until([&] { return shows("What is the message to display?"); })) << screen();
    type("before");
    ASSERT_TRUE(wait_until([&] { return shows("before"); })) << screen();
    storm_of_resizes();
    type(" after");
    ASSERT_TRUE(wait_until([&] { return shows("before after"); })) << "the entry goes on: " << screen();
    press("Enter");
    ASSERT_TRUE(wait_until([&] { return shows_only("before after"); })) << screen();
    storm_of_resizes();
    EXPECT_FALSE(ended()) << "the display cycles go on";
    // tmux hands the last size to the terminal in its own time; the blanker then repaints.
    ASSERT_TRUE(wait_until([&] { return shows_only("before after"); }))
        << "repainted after the resizes: " << screen();
    press("q");
    expect_terminal_in_order();
    EXPECT_EQ(screen(), std::string(25, '\n')) << "q clears the screen";
}

TEST_F(BlankerTerminalFaults, TerminationDuringTheDisplayPutsTheTerminalBack) {
    ASSERT_TRUE(wait_until([&] { return shows("What is the message to display?"); })) << screen();
    type("stopped from outside");
    ASSERT_TRUE(wait_until([&] { return shows("stopped from outside"); })) << screen();
    press("Enter");
    ASSERT_TRUE(wait_until([&] { return shows_clock(); })) << screen();
    storm_of_resizes();
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    expect_terminal_in_order();
}

TEST_F(BlankerTerminalFaults, TerminationDuringTheEntryPutsTheTerminalBack) {
    ASSERT_TRUE(wait_until([&] { return shows("What is the message to display?"); })) << screen();
    type("half a messa");
    ASSERT_TRUE(wait_until([&] { return shows("half a messa"); })) << screen();
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    expect_terminal_in_order();
}

}  // namespace
