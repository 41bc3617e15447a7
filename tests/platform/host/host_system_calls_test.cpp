// The host's system call helpers: a call that a signal interrupts is made again, and a write of
// many bytes goes on through a descriptor that takes them a little at a time.
#include "platform/host/host_system_calls.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace platform::host {
namespace {

extern "C" void count_alarm(int) {}

// A repeating SIGALRM without SA_RESTART, so that a blocked read or write fails with EINTR.
struct InterruptingAlarm {
    struct sigaction saved {};
    InterruptingAlarm() {
        struct sigaction action {};
        action.sa_handler = count_alarm;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, &saved);
        const itimerval every_ms{{0, 1000}, {0, 1000}};
        setitimer(ITIMER_REAL, &every_ms, nullptr);
    }
    ~InterruptingAlarm() {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &saved, nullptr);
    }
    InterruptingAlarm(const InterruptingAlarm&) = delete;
    InterruptingAlarm& operator=(const InterruptingAlarm&) = delete;
};

TEST(RetryAfterSignal, ReadThatSignalsInterruptGetsItsBytes) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer;
    char byte = 0;
    ssize_t count = 0;
    {
        const InterruptingAlarm alarm;
        writer = std::thread([&] {
            usleep(50'000);  // many alarms interrupt the read meanwhile
            EXPECT_EQ(write(fds[1], "k", 1), 1);
        });
        count = retry_after_signal(-1, read, fds[0], &byte, 1);
    }
    writer.join();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(byte, 'k');
    close(fds[0]);
    close(fds[1]);
}

bool wait_for_room(int fd) {
    pollfd watched{fd, POLLOUT, 0};
    return retry_after_signal(-1, poll, &watched, 1, 5000) == 1;
}

// A non-blocking pipe takes at most its capacity at a time (EAGAIN after that), and the alarm
// interrupts the waits: all the bytes still arrive, in order.
TEST(WriteAll, PutsEverythingThroughAPipeThatTakesALittleAtATime) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    std::vector<std::uint8_t> bytes(1 << 20);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        bytes[index] = static_cast<std::uint8_t>(index * 7 + index / 251);
    }
    std::vector<std::uint8_t> received;
    std::thread reader([&] {
        std::uint8_t chunk[4096];
        while (received.size() < bytes.size()) {
            pollfd watched{fds[0], POLLIN, 0};
            if (poll(&watched, 1, 2000) == 0) {
                return;  // the writer gave up
            }
            const ssize_t count = read(fds[0], chunk, sizeof chunk);
            if (count > 0) {
                received.insert(received.end(), chunk, chunk + count);
            } else if (count == 0 || errno != EAGAIN) {
                return;
            }
        }
    });
    WriteOutcome outcome;
    {
        const InterruptingAlarm alarm;
        outcome = write_all(fds[1], bytes, wait_for_room);
    }
    reader.join();
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.done, bytes.size());
    EXPECT_TRUE(received == bytes);
    close(fds[0]);
    close(fds[1]);
}

// Without a wait of the caller's, a descriptor that takes nothing for now is waited for: the
// writer sleeps in poll while the reader is slow, rather than calling write again and again.
TEST(WriteAll, WaitsForANonBlockingPipeWithoutSpinning) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    const std::vector<std::uint8_t> bytes(256 * 1024, 'w');
    std::size_t received = 0;
    std::thread reader([&] {
        std::uint8_t chunk[65536];
        while (received < bytes.size()) {
            usleep(50'000);
            const ssize_t count = read(fds[0], chunk, sizeof chunk);
            if (count > 0) {
                received += static_cast<std::size_t>(count);
            } else if (count == 0 || errno != EAGAIN) {
                return;
            }
        }
    });
    const std::clock_t cpu_before = std::clock();
    const WriteOutcome outcome = write_all(fds[1], bytes);
    const double cpu_seconds = static_cast<double>(std::clock() - cpu_before) / CLOCKS_PER_SEC;
    reader.join();
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.done, bytes.size());
    EXPECT_EQ(received, bytes.size());
    // The reader takes at least 200 ms; a writer spinning on EAGAIN would burn most of it.
    EXPECT_LT(cpu_seconds, 0.05) << "the write spun while the pipe was full";
    close(fds[0]);
    close(fds[1]);
}

std::atomic<bool> give_up{false};

extern "C" void give_up_on_alarm(int) { give_up = true; }

bool wait_unless_given_up(int) { return !give_up; }

// A pipe that fills up between the caller's wait and the write holds the write; a signal that
// interrupts it sends the write back to the wait, which may give it up (a termination request),
// rather than into the full pipe again.
TEST(WriteAll, InterruptedWriteGoesBackToTheWait) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    const std::vector<std::uint8_t> filler(65536, 'f');
    while (write(fds[1], filler.data(), filler.size()) > 0) {
    }
    ASSERT_EQ(fcntl(fds[1], F_SETFL, 0), 0);
    // Only this thread takes the signal; the other one ends a write that blocked again.
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &alarm_only, nullptr), 0);
    std::atomic<bool> finished{false};
    std::thread rescue([&] {
        for (int tick = 0; tick < 300 && !finished; ++tick) {
            usleep(10'000);
        }
        std::uint8_t chunk[65536];
        while (!finished && read(fds[0], chunk, sizeof chunk) > 0) {
        }
    });
    ASSERT_EQ(pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr), 0);
    give_up = false;
    struct sigaction action {};
    struct sigaction saved {};
    action.sa_handler = give_up_on_alarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &saved);
    const itimerval once{{0, 0}, {0, 100'000}};
    setitimer(ITIMER_REAL, &once, nullptr);
    const std::vector<std::uint8_t> bytes(4096, 'w');
    const WriteOutcome outcome = write_all(fds[1], bytes, wait_unless_given_up);
    finished = true;
    close(fds[1]);
    rescue.join();
    sigaction(SIGALRM, &saved, nullptr);
    EXPECT_EQ(outcome.done, 0U) << "the write went back into the full pipe after the signal";
    close(fds[0]);
}

TEST(UniqueFd, ClosesItsDescriptorOnceWhenReplacedOrDestroyed) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        UniqueFd owner(fds[0]);
        UniqueFd other(fds[1]);
        owner = std::move(other);
        EXPECT_EQ(fcntl(fds[0], F_GETFD), -1) << "the replaced descriptor is closed";
        EXPECT_NE(fcntl(fds[1], F_GETFD), -1) << "the moved one lives on in its new owner";
        EXPECT_FALSE(other.valid());
    }
    EXPECT_EQ(fcntl(fds[1], F_GETFD), -1) << "the owner closed it on its way out";
}

TEST(UniqueFd, ClosesNowWithTheCloseErrorAndThenOwnsNothing) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    UniqueFd owner(fds[0]);
    UniqueFd other(fds[1]);
    EXPECT_EQ(owner.close(), 0);
    EXPECT_FALSE(owner.valid());
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1) << "closed at the call, not at the owner's end";
    EXPECT_EQ(owner.close(), 0) << "a second close has nothing to close";
    // A descriptor closed behind its owner's back: the owner's close tells the host's error.
    ASSERT_EQ(close(fds[1]), 0);
    EXPECT_EQ(other.close(), EBADF);
    EXPECT_FALSE(other.valid());
}

TEST(WriteAll, StopsAtTheFirstRefusalWithItsError) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    const struct sigaction ignore_pipe = [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        return action;
    }();
    struct sigaction saved {};
    sigaction(SIGPIPE, &ignore_pipe, &saved);
    const std::vector<std::uint8_t> bytes(10, 'x');
    const WriteOutcome outcome = write_all(fds[1], bytes);
    sigaction(SIGPIPE, &saved, nullptr);
    EXPECT_EQ(outcome.done, 0U);
    EXPECT_EQ(outcome.error, EPIPE);
    close(fds[1]);
}

}  // namespace
}  // namespace platform::host
