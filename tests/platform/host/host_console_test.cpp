// The host console: output on standard output in order and with the cursor column tracked, on a
// terminal or redirected, failures that are dropped, keys read without echo, and Ctrl+C checking.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/host/console/host_console.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

// Runs the DOS console calls against real descriptors: pipes, a pseudo-terminal, a full device and
// a scratch file. StandardSwap puts these in place of the standard descriptors for a scope, and
// the tests then compare what arrived at the other end with what the calls answered. The cursor
// column outlives a test, so the Console fixture resets it first. The last test concerns the
// process's SIGINT handler instead, and puts the earlier one back itself.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Puts another descriptor in place of one of the process's standard descriptors for the test's
// length.
class StandardSwap {
public:
    StandardSwap(int standard, int replacement) : standard_(standard), saved_(dup(standard)) {
        // Output still buffered belongs to the old descriptor, so it must leave before dup2
        // changes the target.
        platform::host::flush_console_output();
        dup2(replacement, standard);
    }
    ~StandardSwap() {
        // Sends the test's own output to the replacement while it is still in place; after dup2 it
        // would land on the real descriptor.
        platform::host::flush_console_output();
        dup2(saved_, standard_);
        close(saved_);
    }
    // A copy would restore the descriptor and close saved_ a second time.
    StandardSwap(const StandardSwap&) = delete;
    StandardSwap& operator=(const StandardSwap&) = delete;

private:
    int standard_;
    int saved_;
};

void direct_output(std::string_view text) {
    for (const char byte : text) {
        platform::dos_direct_output(static_cast<std::uint8_t>(byte));
    }
}

// Reads until end of file, so on a pipe it blocks until every write end is closed.
std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

class Console : public testing::Test {
protected:
    void SetUp() override {
        // Put the column back at the start of a line whatever earlier tests wrote.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        {
            const StandardSwap swap(STDOUT_FILENO, fds[1]);
            platform::dos_direct_output('\r');
        }
        // Closed only after the swap's destructor has flushed the carriage return; without a read
        // end that write would fail.
        close(fds[0]);
        close(fds[1]);
    }
};

TEST_F(Console, RedirectedOutputKeepsBytesInOrderAndCountsTheColumn) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    platform::ConsolePlace place;
    {
        const StandardSwap swap(STDOUT_FILENO, fds[1]);
        direct_output("ab\r\n");
        EXPECT_EQ(platform::dos_write(platform::standard_output, bytes_of("cd")).count, 2);
        direct_output("e\b");
        // Asked while the pipe is still standard output, because the answer depends on where
        // output goes.
        place = platform::console_place();
        EXPECT_EQ(platform::dos_get_device_info(platform::standard_output).info, 0x0080);
    }
    // The last write end: the swap has already taken its duplicate off standard output, so
    // read_all can reach the end.
    close(fds[1]);
    EXPECT_EQ(read_all(fds[0]), "ab\r\ncde\b");
    close(fds[0]);
    // Redirected output is counted differently from a terminal, where "cde" after the line end
    // would reach column 4 and the backspace would step back to 3.
    EXPECT_EQ(place.column, 5);
    EXPECT_EQ(place.width, 80);
}

// A terminal ten columns wide, made for the test with a pseudo-terminal.
class TerminalConsole : public Console {
protected:
    void SetUp() override {
        Console::SetUp();
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        // The terminal side can be opened only after grantpt and unlockpt. O_NOCTTY keeps it from
        // becoming the test process's controlling terminal.
        terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal_, 0);
        winsize size{};
        size.ws_col = 10;
        size.ws_row = 5;
        ASSERT_EQ(ioctl(terminal_, TIOCSWINSZ, &size), 0);
    }
    void TearDown() override {
        close(terminal_);
        close(master_);
    }
    // Stays -1 until opened, so TearDown after a failed set-up closes no real descriptor.
    int master_ = -1;
    int terminal_ = -1;
};

TEST_F(TerminalConsole, ColumnFollowsTheCursorAsATeletypeMovesIt) {
    // Columns count from 1 on a line of ten. Nine characters leave the cursor at 10, the tenth
    // wraps it to 1, and twelve leave it at 3. Backspace stops at 1, and a line feed alone keeps
    // the column.
    const struct {
        const char* bytes;
        int column;
    } rows[] = {
        {"abc", 4},        {"abc\b", 3},      {"\b\b", 1},         {"abc\r", 1},
        {"abc\n", 4},      {"ab\a", 3},       {"a\t", 3},  // the teletype shows the tab as a glyph, as DOS does
        {"123456789", 10}, {"1234567890", 1}, {"123456789012", 3},
    };
    const StandardSwap swap(STDOUT_FILENO, terminal_);
    EXPECT_EQ(platform::dos_get_device_info(platform::standard_output).info, 0x80D3);
    for (const auto& row : rows) {
        // Starts each row at column 1, since the column carries over from the row before.
        platform::dos_direct_output('\r');
        direct_output(row.bytes);
        const platform::ConsolePlace place = platform::console_place();
        EXPECT_EQ(place.column, row.column) << row.bytes;
        EXPECT_EQ(place.width, 10);
    }
}

TEST_F(TerminalConsole, BytesReachTheTerminalWhenTheProgramWaitsForInput) {
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(write(input[1], "k", 1), 1);
    close(input[1]);
    {
        const StandardSwap output(STDOUT_FILENO, terminal_);
        const StandardSwap keys(STDIN_FILENO, input[0]);
        direct_output("Hit");
        EXPECT_EQ(platform::dos_discard_and_read_key(), 'k');
        char shown[8] = {};
        // Read before the swaps end, as their destructors flush too: the bytes must have arrived
        // by the time the key was read. Had they not, this read would block.
        EXPECT_EQ(read(master_, shown, sizeof shown), 3);
        EXPECT_EQ(std::string_view(shown, 3), "Hit");
    }
    close(input[0]);
}

// Standard output that refuses: direct console output goes to standard error instead (a file
// here), and a DOS write of handle 1 answers what happened, as DOS would: a full device takes
// fewer bytes, a closed pipe fails the call.
TEST_F(Console, RefusedOutputGoesToStandardErrorAndTheDosWriteSaysSo) {
    platform::install_critical_error_handler();  // ignores SIGPIPE, as every program does at start
    test_support::TemporaryDirectory scratch;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With no reader left, writes to the pipe fail with EPIPE; /dev/full fails them with ENOSPC.
    close(fds[0]);
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    struct Row {
        int target;
        bool call_fails;
    };
    for (const Row row : {Row{fds[1], true}, Row{full, false}}) {
        const fs::path errors = scratch.path() / "errors";
        const int error_file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(error_file, 0);
        {
            // Declared first and so undone last: when the output swap flushes on its way out,
            // refused bytes still go to the scratch file.
            const StandardSwap error_swap(STDERR_FILENO, error_file);
            const StandardSwap swap(STDOUT_FILENO, row.target);
            for (int index = 0; index < 10000; ++index) {
                platform::dos_direct_output('x');
            }
            // Settles the direct output first, so the DOS write below is answered for its own four
            // bytes.
            platform::host::flush_console_output();
            const platform::DosCountAnswer answer =
                platform::dos_write(platform::standard_output, bytes_of("more"));
            EXPECT_EQ(answer.status.ok(), !row.call_fails);
            EXPECT_EQ(answer.count, 0);
        }
        close(error_file);
        // Exactly the direct output: the refused "more" is reported to its caller and must not
        // show up here.
        EXPECT_EQ(test_support::read_whole_file(errors), std::string(10000, 'x'));
    }
    close(fds[1]);
    close(full);
    platform::remove_critical_error_handler();
}

TEST_F(Console, RedirectedInputGivesOneByteAsAKeyAndZeroAtItsEnd) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "xy", 2), 2);
    close(fds[1]);
    {
        const StandardSwap swap(STDIN_FILENO, fds[0]);
        // Discarding type-ahead must leave redirected input alone, or 'x' would be lost before the
        // next line reads it.
        platform::dos_discard_type_ahead();
        EXPECT_EQ(platform::dos_discard_and_read_key(), 'x');
        std::uint8_t byte = 0;
        // Finds 'y' only if the key read took a single byte from the pipe and did not read ahead.
        EXPECT_EQ(platform::dos_read(platform::standard_input, {&byte, 1}).count, 1);
        EXPECT_EQ(byte, 'y');
        EXPECT_EQ(platform::dos_discard_and_read_key(), 0);
    }
    close(fds[0]);
}

// Never raised here; its address serves to recognise the handler when it is put back.
extern "C" void test_interrupt_handler(int) {}

TEST(BreakChecking, OffIgnoresCtrlCAndOnPutsBackWhatWasThere) {
    struct sigaction own {};
    own.sa_handler = test_interrupt_handler;
    sigemptyset(&own.sa_mask);
    struct sigaction before {};
    sigaction(SIGINT, &own, &before);

    platform::dos_set_break_checking(false);
    EXPECT_FALSE(platform::dos_get_break_checking());
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    // Switching off twice must not save SIG_IGN as the handler to restore, or the last check would
    // find that instead of the test's own.
    platform::dos_set_break_checking(false);

    platform::dos_set_break_checking(true);
    EXPECT_TRUE(platform::dos_get_break_checking());
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, test_interrupt_handler);

    sigaction(SIGINT, &before, nullptr);
}

}  // namespace
