// Termination signals: the program is told once through TerminationRequest and can still close
// its files afterwards, and a wait for a key wakes up when the signal comes.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "tests/platform/host/host_drives.h"

namespace {

using host_test::bytes_of;
using host_test::HostDrives;

template <typename Call>
bool throws_termination(Call&& call) {
    try {
        call();
    } catch (const platform::TerminationRequest&) {
        return true;
    }
    return false;
}

// Runs in a child process, since the request cannot be taken back; answers the number of the
// first check that failed, 0 when all held.
int run_end_after_request(int signal_number) {
    platform::install_critical_error_handler();
    const platform::DosOpenAnswer file = platform::dos_create("D:\\MEMBER");
    if (!file.status.ok()) {
        return 1;
    }
    raise(signal_number);
    if (!throws_termination([] { (void)platform::dos_open("D:\\OTHER", platform::OpenAccess::read); })) {
        return 2;
    }
    if (throws_termination([] { (void)platform::dos_create("D:\\OTHER"); })) {
        return 3;  // told once only, so that the end step can go on
    }
    if (platform::dos_write(file.handle, bytes_of("last line\r\n")).count != 11 ||
        !platform::dos_seek_to_end(file.handle).status.ok() || !platform::dos_close(file.handle).ok()) {
        return 4;
    }
    if (!throws_termination([] { platform::dos_discard_and_read_key(); })) {
        return 5;  // a wait cannot end otherwise
    }
    return 0;
}

class Termination : public HostDrives, public testing::WithParamInterface<int> {};

TEST_P(Termination, IsToldOnceAndTheEndStepCanStillCloseFiles) {
    EXPECT_EXIT(_exit(run_end_after_request(GetParam())), testing::ExitedWithCode(0), "");
}

TEST_P(Termination, WakesAWaitForAKey) {
    int keys[2];
    int ready[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(keys[0], STDIN_FILENO);
        platform::install_critical_error_handler();
        [[maybe_unused]] const ssize_t told = write(ready[1], "r", 1);
        _exit(throws_termination([] { platform::dos_discard_and_read_key(); }) ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    kill(child, GetParam());
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(keys[0]);
    close(keys[1]);
    close(ready[0]);
    close(ready[1]);
}

// Every signal whose default action ends the process and that can be caught, but SIGINT, SIGPIPE
// and SIGXFSZ, which the host ignores, and the crash signals. Of the real-time signals, three low
// ones: qemu-user, which runs these tests for other machines, cannot pass on the highest.
INSTANTIATE_TEST_SUITE_P(HostSignals, Termination,
                         testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                         SIGXCPU, SIGIO, SIGSTKFLT, SIGPWR, SIGRTMIN, SIGRTMIN + 1, SIGRTMIN + 8),
                         [](const testing::TestParamInfo<int>& info) {
                             if (info.param >= SIGRTMIN) {
                                 return "RTMIN" + std::to_string(info.param - SIGRTMIN);
                             }
                             return std::string(sigabbrev_np(info.param));
                         });

TEST_F(HostDrives, MemberWrittenBeforeTheRequestIsComplete) {
    // The same run as above, looked at from outside: the member holds its last line.
    EXPECT_EXIT(_exit(run_end_after_request(SIGTERM)), testing::ExitedWithCode(0), "");
    EXPECT_EQ(file_content("d/MEMBER"), "last line\r\n");
}

}  // namespace
