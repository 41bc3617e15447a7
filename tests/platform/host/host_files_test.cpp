// DOS file services on real host files: refusals, sharing locks, devices, the 0-byte cut, the
// blocks read ahead and gathered beneath the DOS calls, and a disk that fills up.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "platform/host/signals/host_signals.h"
#include "support/kernel_beneath.h"
#include "tests/platform/host/host_drives.h"

namespace {

using host_test::bytes_of;
using host_test::HostDrives;
using platform::OpenAccess;

class FileAccess : public HostDrives {};

TEST_F(FileAccess, ReadOnlyFileIsRefusedForWritingEvenToRoot) {
    make_file("d/RO", "keep", 0444);
    EXPECT_EQ(platform::dos_open("D:\\RO", OpenAccess::write).status.error, 5);
    EXPECT_EQ(platform::dos_open("D:\\RO", OpenAccess::read_write).status.error, 5);
    EXPECT_EQ(platform::dos_extended_error().code, 5);
    const platform::DosOpenAnswer reading = platform::dos_open("D:\\RO", OpenAccess::read);
    ASSERT_TRUE(reading.status.ok());
    EXPECT_EQ(read_through_dos(reading.handle), "keep");
    EXPECT_TRUE(platform::dos_close(reading.handle).ok());
}

TEST_F(FileAccess, HandleAnswersOnlyWhatItWasOpenedFor) {
    make_file("d/F", "abc");
    const platform::DosOpenAnswer reading = platform::dos_open("D:\\F", OpenAccess::read);
    const platform::DosOpenAnswer writing = platform::dos_open("D:\\F", OpenAccess::write);
    ASSERT_TRUE(reading.status.ok() && writing.status.ok());
    EXPECT_EQ(platform::dos_write(reading.handle, bytes_of("x")).status.error, 5);
    std::uint8_t byte = 0;
    EXPECT_EQ(platform::dos_read(writing.handle, {&byte, 1}).status.error, 5);
    EXPECT_TRUE(platform::dos_close(reading.handle).ok());
    EXPECT_TRUE(platform::dos_close(writing.handle).ok());
    EXPECT_EQ(platform::dos_close(reading.handle).error, platform::dos_error::invalid_handle);
    EXPECT_EQ(platform::dos_read(200, {&byte, 1}).status.error, platform::dos_error::invalid_handle);
}

// Entries that an open refuses from their type and links alone, before anything opens them.
struct EntryCase {
    const char* name;
    std::function<void(const std::filesystem::path& d)> make;  // makes E in drive D:'s directory
    OpenAccess access;
    std::uint16_t error;  // 0: the open succeeds
};

class EntryRefusal : public HostDrives, public testing::WithParamInterface<EntryCase> {};

TEST_P(EntryRefusal, IsSettledBeforeTheOpen) {
    const EntryCase& row = GetParam();
    row.make(host("d"));
    if (IsSkipped()) {
        return;
    }
    const platform::DosOpenAnswer answer = platform::dos_open("D:\\E", row.access);
    EXPECT_EQ(answer.status.error, row.error);
    if (answer.status.ok()) {
        EXPECT_TRUE(platform::dos_close(answer.handle).ok());
    }
}

const auto fifo = [](const std::filesystem::path& d) { ASSERT_EQ(mkfifo((d / "E").c_str(), 0666), 0); };
const auto link_to_file = [](const std::filesystem::path& d) {
    std::ofstream(d / "F") << "f";
    std::filesystem::create_symlink("F", d / "E");
};
// The link above, followed inside the drive where the kernel can.
const auto link_to_follow = [](const std::filesystem::path& d) {
    if (!test_support::kernel_resolves_beneath()) {
        GTEST_SKIP() << test_support::no_kernel_beneath;
    }
    link_to_file(d);
};
const auto hard_link = [](const std::filesystem::path& d) {
    std::ofstream(d / "F") << "f";
    std::filesystem::create_hard_link(d / "F", d / "E");
};

void PrintTo(const EntryCase& row, std::ostream* out) { *out << row.name; }

INSTANTIATE_TEST_SUITE_P(
    HostFiles, EntryRefusal,
    testing::Values(EntryCase{"FifoForReading", fifo, OpenAccess::read, 5},
                    EntryCase{"FifoForWriting", fifo, OpenAccess::write, 5},
                    EntryCase{"DeviceNodeForReading",
                              [](const std::filesystem::path& d) {
                                  // The null device's own numbers, made here as a node of the drive.
                                  if (mknod((d / "E").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                                      GTEST_SKIP() << "making a device node is not allowed here";
                                  }
                              },
                              OpenAccess::read, 5},
                    EntryCase{"LinkInsideTheDriveForReading", link_to_follow, OpenAccess::read, 0},
                    EntryCase{"LinkForWriting", link_to_file, OpenAccess::write, 5},
                    EntryCase{"HardLinkForReading", hard_link, OpenAccess::read, 0},
                    EntryCase{"HardLinkForWriting", hard_link, OpenAccess::write, 5}),
    [](const testing::TestParamInfo<EntryCase>& info) { return info.param.name; });

TEST_F(FileAccess, FileOpenUnderAnotherNameIsRefusedForWriting) {
    make_file("c/F", "collection");
    ::setenv("DOS_DRIVE_E", host("c").c_str(), 1);
    const platform::DosOpenAnswer reading = platform::dos_open("C:\\F", OpenAccess::read);
    ASSERT_TRUE(reading.status.ok());
    EXPECT_EQ(platform::dos_open("E:\\F", OpenAccess::write).status.error, 5);
    EXPECT_EQ(platform::dos_extended_error().code, platform::extended_error::open_in_this_program);
    EXPECT_EQ(platform::dos_create("E:\\F").status.error, 5);
    const platform::DosOpenAnswer same_name = platform::dos_open("C:\\F", OpenAccess::write);
    EXPECT_TRUE(same_name.status.ok()) << "the same name twice is DOS's own matter";
    EXPECT_TRUE(platform::dos_close(same_name.handle).ok());
    EXPECT_TRUE(platform::dos_close(reading.handle).ok());
    const platform::DosOpenAnswer alone = platform::dos_open("E:\\F", OpenAccess::write);
    EXPECT_TRUE(alone.status.ok()) << "nothing is open under the other name any more";
    EXPECT_TRUE(platform::dos_close(alone.handle).ok());
    ::unsetenv("DOS_DRIVE_E");
    EXPECT_EQ(file_content("c/F"), "collection");
}

TEST_F(FileAccess, HandlesRunOutAsDosHandlesDo) {
    make_file("d/F", "");
    std::vector<platform::Handle> handles;
    platform::DosOpenAnswer answer;
    while ((answer = platform::dos_open("D:\\F", OpenAccess::read)).status.ok()) {
        handles.push_back(answer.handle);
        ASSERT_LT(handles.size(), 1000U);
    }
    EXPECT_EQ(answer.status.error, platform::dos_error::too_many_open_files);
    EXPECT_EQ(handles.front(), 5);
    EXPECT_LE(handles.size(), platform::host::handle_limit - 5U);
    for (const platform::Handle handle : handles) {
        EXPECT_TRUE(platform::dos_close(handle).ok());
    }
    EXPECT_TRUE(platform::dos_open("D:\\F", OpenAccess::read).status.ok());
}

// Another process holds a record lock on the file from the moment it is constructed until it is
// destroyed.
class LockingProcess {
public:
    LockingProcess(const std::filesystem::path& path, short lock_type) {
        int ready[2];
        int release[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release), 0);
        child_ = fork();
        if (child_ == 0) {
            close(ready[0]);
            close(release[1]);
            const int fd = open(path.c_str(), lock_type == F_RDLCK ? O_RDONLY : O_RDWR);
            struct flock lock {};
            lock.l_type = lock_type;
            lock.l_whence = SEEK_SET;
            const bool locked = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0;
            const char answer = locked ? 'y' : 'n';
            [[maybe_unused]] ssize_t ignored = write(ready[1], &answer, 1);
            char byte;
            ignored = read(release[0], &byte, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_fd_ = release[1];
        char answer = 'n';
        EXPECT_EQ(read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'y');
        close(ready[0]);
    }
    ~LockingProcess() {
        close(release_fd_);
        waitpid(child_, nullptr, 0);
    }
    LockingProcess(const LockingProcess&) = delete;
    LockingProcess& operator=(const LockingProcess&) = delete;

private:
    pid_t child_ = -1;
    int release_fd_ = -1;
};

// Whether another process could take this lock on the file now.
bool lock_free_for_others(const std::filesystem::path& path, short lock_type) {
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(path.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = lock_type;
        lock.l_whence = SEEK_SET;
        _exit(fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct SharingCase {
    const char* name;
    short their_lock;
    bool create;
    OpenAccess access;
    std::uint16_t error;
};

void PrintTo(const SharingCase& row, std::ostream* out) { *out << row.name; }

class Sharing : public HostDrives, public testing::WithParamInterface<SharingCase> {};

TEST_P(Sharing, LockOfAnotherProcessIsASharingViolation) {
    const SharingCase& row = GetParam();
    make_file("c/BATFILES", "theirs");
    const LockingProcess other(host("c/BATFILES"), row.their_lock);
    const platform::DosOpenAnswer answer =
        row.create ? platform::dos_create("C:\\BATFILES") : platform::dos_open("C:\\BATFILES", row.access);
    ASSERT_EQ(answer.status.error, row.error);
    if (row.error != 0) {
        EXPECT_EQ(platform::dos_extended_error().code, platform::extended_error::sharing_violation);
    } else {
        EXPECT_TRUE(platform::dos_close(answer.handle).ok());
    }
    EXPECT_EQ(file_content("c/BATFILES"), "theirs");
}

INSTANTIATE_TEST_SUITE_P(
    HostFiles, Sharing,
    testing::Values(SharingCase{"ReadingBesideTheirWriting", F_WRLCK, false, OpenAccess::read, 5},
                    SharingCase{"WritingBesideTheirReading", F_RDLCK, false, OpenAccess::write, 5},
                    SharingCase{"CreatingBesideTheirReading", F_RDLCK, true, OpenAccess::read_write, 5},
                    SharingCase{"ReadingBesideTheirReading", F_RDLCK, false, OpenAccess::read, 0}),
    [](const testing::TestParamInfo<SharingCase>& info) { return info.param.name; });

TEST_F(FileAccess, LockStaysWhileAnotherHandleOfTheFileIsOpen) {
    make_file("c/F", "");
    const platform::DosOpenAnswer first = platform::dos_open("C:\\F", OpenAccess::write);
    const platform::DosOpenAnswer second = platform::dos_open("C:\\F", OpenAccess::write);
    ASSERT_TRUE(first.status.ok() && second.status.ok());
    EXPECT_TRUE(platform::dos_close(first.handle).ok());
    EXPECT_FALSE(lock_free_for_others(host("c/F"), F_RDLCK));
    EXPECT_TRUE(platform::dos_close(second.handle).ok());
    EXPECT_TRUE(lock_free_for_others(host("c/F"), F_WRLCK));
}

// A created file closed at once is most often opened again by its name at once; the host keeps
// the created file's descriptor for that open, which must change nothing that can be seen.
class CreateThenOpen : public HostDrives {
protected:
    void create_and_close(const char* path) {
        const platform::DosOpenAnswer created = platform::dos_create(path);
        ASSERT_TRUE(created.status.ok());
        ASSERT_TRUE(platform::dos_close(created.handle).ok());
    }
};

TEST_F(CreateThenOpen, OpenForWritingGetsTheCreatedFileAndItsLock) {
    make_directory("d/BATCH");
    create_and_close("D:\\BATCH\\NEW.BAT");
    const platform::DosOpenAnswer opened = platform::dos_open("D:\\BATCH\\NEW.BAT", OpenAccess::write);
    ASSERT_TRUE(opened.status.ok());
    EXPECT_FALSE(lock_free_for_others(host("d/BATCH/NEW.BAT"), F_RDLCK));
    std::uint8_t byte = 0;
    EXPECT_EQ(platform::dos_read(opened.handle, {&byte, 1}).status.error, 5);
    EXPECT_EQ(platform::dos_write(opened.handle, bytes_of("lines")).count, 5);
    EXPECT_TRUE(platform::dos_close(opened.handle).ok());
    EXPECT_EQ(file_content("d/BATCH/NEW.BAT"), "lines");
    EXPECT_TRUE(lock_free_for_others(host("d/BATCH/NEW.BAT"), F_WRLCK));
}

// One call of each host service, made after a call that leaves something for the next one.
struct NextCallCase {
    const char* name;
    std::function<void()> call;
};

void PrintTo(const NextCallCase& row, std::ostream* out) { *out << row.name; }

// Every host service passes the gate that settles what the previous call left: a created file
// kept after its close is let go (its lock with it), and a look-up kept after a missing open is
// forgotten, so the create after the call finds the file another program made meanwhile.
class NextCall : public HostDrives, public testing::WithParamInterface<NextCallCase> {};

// Makes the call in a child process of its own, without a terminal, with a key waiting on
// standard input and standard output going nowhere, so that no service waits or takes over the
// test's terminal. The child exits with 0 when the create after the call found the file made in
// other case, 1 when it made a file of its own beside it.
[[noreturn]] void run_next_call(const NextCallCase& row, int ready, int go) {
    setsid();
    // The wake-up pipe of termination signals is shared with the test process and every child it
    // made; a child of an earlier test that got a signal has left it readable. This child waits on
    // a pipe of its own.
    if (const int wake = platform::host::termination_wake_fd(); wake >= 0) {
        int fresh[2];
        if (pipe(fresh) != 0) {
            _exit(3);
        }
        dup2(fresh[0], wake);
    }
    int input[2];
    if (pipe(input) != 0) {
        _exit(3);
    }
    [[maybe_unused]] ssize_t ignored = write(input[1], "kk", 2);
    close(input[1]);
    dup2(input[0], STDIN_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDOUT_FILENO);
    const auto call = [&] {
        try {
            row.call();
        } catch (...) {
            // A key read without a terminal asks the program to end; the gate was passed first.
        }
    };
    if (!platform::dos_close(platform::dos_create("D:\\NEW").handle).ok()) {
        _exit(4);
    }
    call();
    ignored = write(ready, "a", 1);
    char byte = 0;
    ignored = read(go, &byte, 1);
    if (platform::dos_open("D:\\LOOKED", OpenAccess::write).status.error != 2) {
        _exit(2);
    }
    std::ofstream(std::filesystem::path(getenv("DOS_DRIVE_D")) / "looked") << "old";
    call();
    if (!platform::dos_close(platform::dos_create("D:\\LOOKED").handle).ok()) {
        _exit(4);
    }
    _exit(std::filesystem::exists(std::filesystem::path(getenv("DOS_DRIVE_D")) / "LOOKED") ? 1 : 0);
}

TEST_P(NextCall, SettlesWhatThePreviousCallLeft) {
    int ready[2];
    int go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(go[1]);
        run_next_call(GetParam(), ready[1], go[0]);
    }
    close(ready[1]);
    close(go[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child ended early";
    EXPECT_TRUE(lock_free_for_others(host("d/NEW"), F_WRLCK)) << "the created file is still locked";
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    close(go[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the create took over a look-up made before the call";
    EXPECT_EQ(file_content("d/looked"), "");
}

const NextCallCase next_call_rows[] = {
    // Files.
    {"OpenOfAnotherFile", [] { (void)platform::dos_open("D:\\OTHER", OpenAccess::read); }},
    {"CreateOfAnotherFile", [] { (void)platform::dos_close(platform::dos_create("D:\\SECOND").handle); }},
    {"CloseOfAClosedHandle", [] { (void)platform::dos_close(40); }},
    {"Read",
     [] {
         std::uint8_t byte = 0;
         (void)platform::dos_read(0, {&byte, 1});
     }},
    {"ReadInPlace",
     [] {
         std::uint8_t byte = 0;
         (void)platform::dos_read_in_place(0, {&byte, 1});
     }},
    {"Write", [] { (void)platform::dos_write(1, bytes_of("x")); }},
    {"WritePlace", [] { (void)platform::dos_write_place(1, 1); }},
    {"SeekToEnd", [] { (void)platform::dos_seek_to_end(1); }},
    {"GetDeviceInfo", [] { (void)platform::dos_get_device_info(1); }},
    {"SetDeviceInfo", [] { (void)platform::dos_set_device_info(40, 0); }},
    {"CurrentDrive", [] { (void)platform::dos_current_drive(); }},
    {"CurrentDirectory", [] { (void)platform::dos_current_directory(0); }},
    // Console.
    {"DirectOutput", [] { platform::dos_direct_output('x'); }},
    {"DiscardTypeAhead", [] { platform::dos_discard_type_ahead(); }},
    {"DiscardAndReadKey", [] { (void)platform::dos_discard_and_read_key(); }},
    {"ReleaseTimeSlice", [] { platform::release_time_slice(); }},
    {"GetBreakChecking", [] { (void)platform::dos_get_break_checking(); }},
    {"SetBreakChecking", [] { platform::dos_set_break_checking(true); }},
    {"ConsolePlace", [] { (void)platform::console_place(); }},
    {"FreeMemory", [] { (void)platform::dos_free_memory_bytes(); }},
    {"StartupRoom", [] { (void)platform::startup_room_available(); }},
    {"CodeLoadSegment", [] { (void)platform::code_load_segment(); }},
    // Process.
    {"Version", [] { (void)platform::dos_version(); }},
    {"ExtendedError", [] { (void)platform::dos_extended_error(); }},
    {"InstallCriticalErrorHandler", [] { platform::install_critical_error_handler(); }},
    {"RemoveCriticalErrorHandler", [] { platform::remove_critical_error_handler(); }},
    // Clock.
    {"TimeOfDay", [] { (void)platform::dos_time_of_day(); }},
    // Keyboard.
    {"PeekKey", [] { (void)platform::peek_key(platform::KeyService::standard); }},
    {"ReadKey", [] { (void)platform::read_key(platform::KeyService::standard); }},
    {"MachineModel", [] { (void)platform::machine_model_byte(); }},
    {"KeyboardStatus", [] { (void)platform::keyboard_status_byte(); }},
    // Video.
    {"VideoState", [] { (void)platform::video_state(); }},
    {"SetVideoMode", [] { platform::set_video_mode(3); }},
    {"GetCursorPlace", [] { (void)platform::get_cursor_place(); }},
    {"SetCursorPlace", [] { platform::set_cursor_place({}); }},
    {"GetCursorShape", [] { (void)platform::get_cursor_shape(); }},
    {"SetCursorShape", [] { platform::set_cursor_shape({}); }},
    {"ScrollWindowUp", [] { platform::scroll_window_up(0, 0, 1, 1, 1, 7); }},
    {"WriteCharAndAttribute", [] { platform::write_char_and_attribute('x', 7, 1); }},
    {"SetBorderColour", [] { platform::set_border_colour(1); }},
    {"TextMemory", [] { (void)platform::text_memory(); }},
    {"CgaStatus", [] { (void)platform::read_cga_status(); }},
};

INSTANTIATE_TEST_SUITE_P(HostServices, NextCall, testing::ValuesIn(next_call_rows),
                         [](const testing::TestParamInfo<NextCallCase>& info) { return info.param.name; });

// A handle that holds the file's exclusive lock alone answers the seek to the end from its own
// count; one whose file another handle of the program has had open asks the host, so that the
// other handle's bytes count too.
TEST_F(FileAccess, SeekToTheEndCountsEveryHandlesBytes) {
    make_file("d/F", "0123456789");
    const platform::DosOpenAnswer alone = platform::dos_open("D:\\F", OpenAccess::write);
    ASSERT_TRUE(alone.status.ok());
    EXPECT_EQ(platform::dos_write(alone.handle, bytes_of("abc")).count, 3);
    EXPECT_EQ(platform::dos_seek_to_end(alone.handle).position, 10);
    EXPECT_EQ(platform::dos_write(alone.handle, bytes_of("xy")).count, 2);
    EXPECT_EQ(platform::dos_seek_to_end(alone.handle).position, 12);
    EXPECT_EQ(platform::dos_write(alone.handle, {}).count, 0);  // a cut at the end
    EXPECT_EQ(platform::dos_seek_to_end(alone.handle).position, 12);

    const platform::DosOpenAnswer other = platform::dos_open("D:\\F", OpenAccess::write);
    ASSERT_TRUE(other.status.ok());
    ASSERT_EQ(platform::dos_seek_to_end(other.handle).position, 12);
    EXPECT_EQ(platform::dos_write(other.handle, bytes_of("longer")).count, 6);
    EXPECT_TRUE(platform::dos_close(other.handle).ok());
    EXPECT_EQ(platform::dos_seek_to_end(alone.handle).position, 18);
    EXPECT_TRUE(platform::dos_close(alone.handle).ok());
    EXPECT_EQ(file_content("d/F"), "abc3456789xylonger");

    // A file made by the create is empty to its count.
    const platform::DosOpenAnswer made = platform::dos_create("D:\\NEW");
    ASSERT_TRUE(made.status.ok());
    EXPECT_EQ(platform::dos_write(made.handle, bytes_of("four")).count, 4);
    EXPECT_EQ(platform::dos_seek_to_end(made.handle).position, 4);
    EXPECT_TRUE(platform::dos_close(made.handle).ok());
}

TEST_F(CreateThenOpen, OpenForReadingTakesAReadLockOfItsOwn) {
    create_and_close("D:\\NEW");
    const platform::DosOpenAnswer opened = platform::dos_open("D:\\NEW", OpenAccess::read);
    ASSERT_TRUE(opened.status.ok());
    EXPECT_TRUE(lock_free_for_others(host("d/NEW"), F_RDLCK));
    EXPECT_FALSE(lock_free_for_others(host("d/NEW"), F_WRLCK));
    EXPECT_TRUE(platform::dos_close(opened.handle).ok());
}

TEST_F(CreateThenOpen, NameThatNamesAnotherEntrySinceIsOpenedAsThatEntry) {
    make_directory("d/BATCH");
    make_directory("d/AWAY");
    create_and_close("D:\\BATCH\\NEW");
    std::filesystem::rename(host("d/BATCH/NEW"), host("d/AWAY/NEW"));
    make_file("d/BATCH/NEW", "");
    const platform::DosOpenAnswer opened = platform::dos_open("D:\\BATCH\\NEW", OpenAccess::write);
    ASSERT_TRUE(opened.status.ok());
    EXPECT_EQ(platform::dos_write(opened.handle, bytes_of("here")).count, 4);
    EXPECT_TRUE(platform::dos_close(opened.handle).ok());
    EXPECT_EQ(file_content("d/BATCH/NEW"), "here");
    EXPECT_EQ(file_content("d/AWAY/NEW"), "");
    EXPECT_TRUE(lock_free_for_others(host("d/AWAY/NEW"), F_WRLCK));

    // A link in the created file's place, or on the way to it, is refused like any other.
    create_and_close("D:\\BATCH\\LINKED");
    std::filesystem::rename(host("d/BATCH/LINKED"), host("d/AWAY/LINKED"));
    std::filesystem::create_symlink("../AWAY/LINKED", host("d/BATCH/LINKED"));
    EXPECT_EQ(platform::dos_open("D:\\BATCH\\LINKED", OpenAccess::write).status.error, 5);
    create_and_close("D:\\BATCH\\DEEP");
    std::filesystem::rename(host("d/BATCH"), host("d/MOVED"));
    std::filesystem::create_directory_symlink("MOVED", host("d/BATCH"));
    EXPECT_EQ(platform::dos_open("D:\\BATCH\\DEEP", OpenAccess::write).status.error, 5);
    EXPECT_TRUE(lock_free_for_others(host("d/MOVED/DEEP"), F_WRLCK));
}

// A create that follows an open which found its name missing takes that look-up over; a create
// of another name, or one after any other call, looks the name up again.
TEST_F(HostDrives, CreateAfterAMissingOpenLooksUpAgainUnlessItComesNext) {
    make_directory("d/BATCH");
    ASSERT_EQ(platform::dos_open("D:\\BATCH\\FIRST", OpenAccess::write).status.error, 2);
    const platform::DosOpenAnswer second = platform::dos_create("D:\\BATCH\\SECOND");
    ASSERT_TRUE(second.status.ok());
    EXPECT_TRUE(platform::dos_close(second.handle).ok());
    EXPECT_TRUE(std::filesystem::exists(host("d/BATCH/SECOND")));
    EXPECT_FALSE(std::filesystem::exists(host("d/BATCH/FIRST")));

    // The name made meanwhile in other case is found by the create after another call.
    ASSERT_EQ(platform::dos_open("D:\\BATCH\\LATER", OpenAccess::write).status.error, 2);
    make_file("d/BATCH/later", "old");
    (void)platform::dos_current_directory(0);
    const platform::DosOpenAnswer later = platform::dos_create("D:\\BATCH\\LATER");
    ASSERT_TRUE(later.status.ok());
    EXPECT_TRUE(platform::dos_close(later.handle).ok());
    EXPECT_EQ(file_content("d/BATCH/later"), "");
    EXPECT_FALSE(std::filesystem::exists(host("d/BATCH/LATER")));

    // The create that comes next makes the name it was given.
    ASSERT_EQ(platform::dos_open("D:\\BATCH\\NEXT", OpenAccess::write).status.error, 2);
    const platform::DosOpenAnswer next = platform::dos_create("D:\\BATCH\\NEXT");
    ASSERT_TRUE(next.status.ok());
    EXPECT_TRUE(platform::dos_close(next.handle).ok());
    EXPECT_TRUE(std::filesystem::exists(host("d/BATCH/NEXT")));
}

class Devices : public HostDrives {
protected:
    void TearDown() override {
        platform::remove_critical_error_handler();
        HostDrives::TearDown();
    }
};

TEST_F(Devices, NulTakesEverythingAndReadsEmptyInAnyDirectory) {
    make_directory("d/BATCH");
    for (const char* path : {"D:\\BATCH\\NUL", "D:\\BATCH\\nul.txt", "NUL"}) {
        const platform::DosOpenAnswer answer = platform::dos_create(path);
        ASSERT_TRUE(answer.status.ok()) << path;
        EXPECT_EQ(platform::dos_get_device_info(answer.handle).info & 0x84, 0x84);
        EXPECT_EQ(platform::dos_write(answer.handle, bytes_of("dropped")).count, 7);
        std::uint8_t byte = 0;
        const platform::DosCountAnswer read = platform::dos_read(answer.handle, {&byte, 1});
        EXPECT_TRUE(read.status.ok());
        EXPECT_EQ(read.count, 0);
        EXPECT_TRUE(platform::dos_close(answer.handle).ok());
    }
    EXPECT_TRUE(std::filesystem::is_empty(host("d/BATCH")));
}

TEST_F(Devices, DeviceNameInAMissingDirectoryIsNotFound) {
    EXPECT_EQ(platform::dos_open("D:\\NOSUCH\\NUL", OpenAccess::write).status.error, 3);
}

TEST_F(Devices, MissingDeviceOpensButIsNeverReady) {
    make_directory("d/BATCH");
    const platform::DosOpenAnswer answer = platform::dos_open("D:\\BATCH\\LPT1.BAT", OpenAccess::write);
    ASSERT_TRUE(answer.status.ok());
    EXPECT_NE(platform::dos_get_device_info(answer.handle).info & platform::device_bit::character_device, 0);

    EXPECT_EQ(platform::dos_write(answer.handle, bytes_of("x")).status.error, 5);
    platform::install_critical_error_handler();
    const platform::DosCountAnswer written = platform::dos_write(answer.handle, bytes_of("x"));
    EXPECT_EQ(written.status.error, platform::dos_error::fail_on_critical_error);
    ASSERT_TRUE(written.status.critical.has_value());
    EXPECT_EQ(written.status.critical->code, platform::critical_code::not_ready);
    EXPECT_TRUE(written.status.critical->character_device);
    EXPECT_TRUE(platform::dos_close(answer.handle).ok());
    EXPECT_TRUE(std::filesystem::is_empty(host("d/BATCH")));
}

TEST_F(Devices, RawModeIsKeptForDevicesOnly) {
    make_file("d/F", "");
    const platform::DosOpenAnswer device = platform::dos_open("COM1", OpenAccess::read_write);
    const platform::DosOpenAnswer file = platform::dos_open("D:\\F", OpenAccess::read);
    ASSERT_TRUE(device.status.ok() && file.status.ok());
    const std::uint16_t before = platform::dos_get_device_info(device.handle).info;
    EXPECT_EQ(before & platform::device_bit::raw_mode, 0);
    EXPECT_TRUE(
        platform::dos_set_device_info(device.handle, (before | platform::device_bit::raw_mode) & 0xFF).ok());
    EXPECT_EQ(platform::dos_get_device_info(device.handle).info, before | platform::device_bit::raw_mode);
    EXPECT_EQ(platform::dos_set_device_info(file.handle, platform::device_bit::raw_mode).error,
              platform::dos_error::invalid_function);
    EXPECT_TRUE(platform::dos_close(device.handle).ok());
    EXPECT_TRUE(platform::dos_close(file.handle).ok());
}

TEST_F(FileAccess, DiskFileInfoNamesItsDriveUntilWritten) {
    const platform::DosOpenAnswer answer = platform::dos_create("D:\\NEW");
    ASSERT_TRUE(answer.status.ok());
    EXPECT_EQ(platform::dos_get_device_info(answer.handle).info, 0x40 | 3);
    EXPECT_TRUE(platform::dos_write(answer.handle, bytes_of("x")).status.ok());
    EXPECT_EQ(platform::dos_get_device_info(answer.handle).info, 3);
    EXPECT_TRUE(platform::dos_close(answer.handle).ok());
}

// The tunings under which the blocks beneath the DOS calls are exercised.
struct Tuning {
    const char* name;
    platform::host::FileTuning tuning;
};

void PrintTo(const Tuning& tuning, std::ostream* out) { *out << tuning.name; }

using platform::host::SpaceAccounting;

// Each way of making sure of the space of gathered bytes is chosen in its own rows, so that none
// is reached by chance of the file system the tests run on: by the volume (the budget on a large
// disk, exact reservations on a small one), exact reservations, and the budget.
const Tuning tunings[] = {
    {"Default", {}},
    {"DefaultExact", {.space_accounting = SpaceAccounting::exact}},
    {"DefaultBudget", {.space_accounting = SpaceAccounting::budget}},
    {"SmallBlocks",
     {.block_bytes = 1536, .buffer_budget_bytes = 1 << 20, .gather_writes = true, .beneath_resolution = true}},
    {"SmallBlocksExact",
     {.block_bytes = 1536, .buffer_budget_bytes = 1 << 20, .space_accounting = SpaceAccounting::exact}},
    {"SmallBlocksBudget",
     {.block_bytes = 1536, .buffer_budget_bytes = 1 << 20, .space_accounting = SpaceAccounting::budget}},
    {"WriteThrough",
     {.block_bytes = 1536, .buffer_budget_bytes = 1 << 20, .gather_writes = false, .beneath_resolution = true}},
    {"NoBlocks",
     {.block_bytes = 1536, .buffer_budget_bytes = 0, .gather_writes = true, .beneath_resolution = true}},
};

class Blocks : public HostDrives, public testing::WithParamInterface<Tuning> {
protected:
    void SetUp() override {
        HostDrives::SetUp();
        platform::host::file_tuning() = GetParam().tuning;
    }
};

// A pattern that shows any byte out of place.
std::string pattern(std::size_t size, unsigned seed) {
    std::string text(size, '\0');
    for (std::size_t index = 0; index < size; ++index) {
        text[index] = static_cast<char>((index * 131 + seed * 7 + index / 251) & 0xFF);
    }
    return text;
}

TEST_P(Blocks, SequentialCopyInDosCallsGivesTheSameBytes) {
    const std::string content = pattern(700'001, 1);
    make_file("c/BATFILES", content);
    const platform::DosOpenAnswer source = platform::dos_open("C:\\BATFILES", OpenAccess::read);
    const platform::DosOpenAnswer target = platform::dos_create("D:\\COPY");
    ASSERT_TRUE(source.status.ok() && target.status.ok());
    std::uint8_t buffer[512];
    for (;;) {
        const platform::DosCountAnswer read = platform::dos_read(source.handle, buffer);
        ASSERT_TRUE(read.status.ok());
        if (read.count == 0) {
            break;
        }
        const platform::DosCountAnswer written = platform::dos_write(target.handle, {buffer, read.count});
        ASSERT_TRUE(written.status.ok());
        ASSERT_EQ(written.count, read.count);
    }
    const platform::DosSeekAnswer end = platform::dos_seek_to_end(target.handle);
    EXPECT_EQ(end.position, content.size());
    EXPECT_TRUE(platform::dos_close(target.handle).ok());
    EXPECT_TRUE(platform::dos_close(source.handle).ok());
    EXPECT_EQ(file_content("d/COPY"), content);
    // No space stays reserved beyond the end once the close has answered.
    struct stat state {};
    ASSERT_EQ(stat(host("d/COPY").c_str(), &state), 0);
    EXPECT_LE(static_cast<std::uint64_t>(state.st_blocks) * 512, content.size() + 64 * 1024);
}

// Creates a file and writes it as the splitter writes a member: 512-byte calls, the last one
// shorter, then the close.
void write_as_member(const char* dos_name, const std::string& content) {
    const platform::DosOpenAnswer target = platform::dos_create(dos_name);
    ASSERT_TRUE(target.status.ok());
    for (std::size_t done = 0; done < content.size(); done += 512) {
        const std::size_t count = std::min<std::size_t>(512, content.size() - done);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data() + done);
        ASSERT_EQ(platform::dos_write(target.handle, {bytes, count}).count, count);
    }
    ASSERT_TRUE(platform::dos_close(target.handle).ok());
}

// Files written as the splitter writes a member: 512-byte calls, the last one shorter, then the
// move to the end and the close. Once the close has answered, none keeps space reserved past its
// last 4096-byte unit, whether its reservations came one unit at a time or in larger steps or
// under the budget; one more unit is left for the file system's own records of a file in many
// pieces. Bytes that another program appends right after the close stay: nothing cuts the file
// later.
TEST_P(Blocks, WrittenFileKeepsNoReservationPastItsLastUnit) {
    for (const std::size_t size :
         {std::size_t{300}, std::size_t{4096}, std::size_t{10'000}, std::size_t{70'001}, std::size_t{300'000}}) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        const std::string content = pattern(size, 2);
        const std::string name = "D:\\F" + std::to_string(size);
        const platform::DosOpenAnswer target = platform::dos_create(name);
        ASSERT_TRUE(target.status.ok());
        for (std::size_t done = 0; done < size; done += 512) {
            const std::size_t count = std::min<std::size_t>(512, size - done);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data() + done);
            ASSERT_EQ(platform::dos_write(target.handle, {bytes, count}).count, count);
        }
        EXPECT_EQ(platform::dos_seek_to_end(target.handle).position, size);
        EXPECT_TRUE(platform::dos_close(target.handle).ok());
        EXPECT_EQ(file_content("d/F" + std::to_string(size)), content);
        struct stat state {};
        ASSERT_EQ(stat(host("d/F" + std::to_string(size)).c_str(), &state), 0);
        EXPECT_LE(static_cast<std::uint64_t>(state.st_blocks) * 512, (size + 4095) / 4096 * 4096 + 4096);
        const int appending = open(host("d/F" + std::to_string(size)).c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(appending, 0);
        ASSERT_EQ(write(appending, "appended", 8), 8);
        close(appending);
        // What the program does next (here: another member) must not take the appended bytes.
        write_as_member("D:\\NEXT", content);
        EXPECT_EQ(file_content("d/F" + std::to_string(size)), content + "appended");
    }
}

// Random reads, writes, cuts and moves to the end on one handle, checked call by call against a
// plain model of the file.
TEST_P(Blocks, InterleavedCallsAgreeWithAModelOfTheFile) {
    std::string model = pattern(5000, 2);
    make_file("d/F", model);
    const platform::DosOpenAnswer answer = platform::dos_open("D:\\F", OpenAccess::read_write);
    ASSERT_TRUE(answer.status.ok());
    std::size_t position = 0;
    unsigned random = 12345;
    const auto next = [&random](unsigned below) {
        random = random * 1103515245 + 12345;
        return (random >> 8) % below;
    };
    std::vector<std::uint8_t> buffer(4000);
    for (int step = 0; step < 3000; ++step) {
        const unsigned kind = next(20);
        const std::size_t size = next(4) == 0 ? next(4000) : next(600);
        if (kind < 9) {
            const platform::DosCountAnswer read = platform::dos_read(answer.handle, {buffer.data(), size});
            ASSERT_TRUE(read.status.ok());
            const std::string expected = position < model.size() ? model.substr(position, size) : "";
            ASSERT_EQ(std::string(buffer.begin(), buffer.begin() + read.count), expected) << "step " << step;
            position += expected.size();
        } else if (kind < 18) {
            const std::string bytes = pattern(size, step);
            const platform::DosCountAnswer written = platform::dos_write(answer.handle, bytes_of(bytes));
            ASSERT_TRUE(written.status.ok());
            ASSERT_EQ(written.count, size);
            if (size == 0) {
                model.resize(position);
            } else {
                if (model.size() < position + size) {
                    model.resize(position + size);
                }
                model.replace(position, size, bytes);
                position += size;
            }
        } else if (kind == 18) {
            const platform::DosSeekAnswer end = platform::dos_seek_to_end(answer.handle);
            ASSERT_TRUE(end.status.ok());
            ASSERT_EQ(end.position, model.size()) << "step " << step;
            position = model.size();
        } else {
            // Another program looks at the file: everything handed over so far is there after a
            // move to the end.
            EXPECT_TRUE(platform::dos_seek_to_end(answer.handle).status.ok());
            position = model.size();
            ASSERT_EQ(file_content("d/F"), model) << "step " << step;
        }
    }
    EXPECT_TRUE(platform::dos_close(answer.handle).ok());
    EXPECT_EQ(file_content("d/F"), model);
}

TEST_P(Blocks, ZeroByteWriteCutsAtTheLogicalPosition) {
    const struct {
        const char* name;
        std::size_t read_first;
        std::string write_first;
        std::size_t expected_size;
    } rows[] = {
        {"AtTheStart", 0, "", 0},
        {"AfterGatheredBytes", 0, "ab", 2},
        {"AfterAFullBlock", 0, pattern(2000, 3), 2000},
        {"AfterBytesReadAhead", 10, "", 10},
        {"AfterReadingThenWriting", 700, "xyz", 703},
    };
    for (const auto& row : rows) {
        make_file("d/F", pattern(1000, 4));
        const platform::DosOpenAnswer answer = platform::dos_open("D:\\F", OpenAccess::read_write);
        ASSERT_TRUE(answer.status.ok());
        std::vector<std::uint8_t> buffer(row.read_first);
        ASSERT_EQ(platform::dos_read(answer.handle, buffer).count, row.read_first);
        EXPECT_TRUE(platform::dos_write(answer.handle, bytes_of(row.write_first)).status.ok());
        const platform::DosCountAnswer cut = platform::dos_write(answer.handle, {});
        EXPECT_TRUE(cut.status.ok());
        EXPECT_EQ(cut.count, 0);
        EXPECT_EQ(std::filesystem::file_size(host("d/F")), row.expected_size) << row.name;
        EXPECT_EQ(platform::dos_seek_to_end(answer.handle).position, row.expected_size) << row.name;
        EXPECT_TRUE(platform::dos_close(answer.handle).ok());
        EXPECT_EQ(file_content("d/F"), pattern(1000, 4).substr(0, row.read_first) + row.write_first) << row.name;
    }
}

INSTANTIATE_TEST_SUITE_P(HostFiles, Blocks, testing::ValuesIn(tunings),
                         [](const testing::TestParamInfo<Tuning>& info) { return info.param.name; });

// A small file system of its own, mounted in a private mount namespace; skipped where the process
// may not mount.
class SmallDisk : public HostDrives, public testing::WithParamInterface<Tuning> {
protected:
    void SetUp() override {
        HostDrives::SetUp();
        platform::host::file_tuning() = GetParam().tuning;
    }

    void TearDown() override {
        platform::remove_critical_error_handler();
        if (mounted_) {
            umount2(host("d").c_str(), MNT_DETACH);
        }
        HostDrives::TearDown();
    }

    // Mounts a tmpfs with these options over drive D's directory; false when mounting is not
    // allowed here.
    bool mount_drive_d(const char* options) {
        if (!in_private_namespace) {
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                return false;
            }
            in_private_namespace = true;
        }
        mounted_ = mount("tmpfs", host("d").c_str(), "tmpfs", 0, options) == 0;
        return mounted_;
    }

    bool make_drive_d_read_only() {
        return mount(nullptr, host("d").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    static inline bool in_private_namespace = false;
    bool mounted_ = false;
};

constexpr const char* cannot_mount = "mounting a small tmpfs is not allowed here (needs root and unshare -m)";

TEST_P(SmallDisk, WriteThatFillsTheDiskIsShortAndKeepsWhatCameBefore) {
    if (!mount_drive_d("size=64k")) {
        GTEST_SKIP() << cannot_mount;
    }
    const platform::DosOpenAnswer answer = platform::dos_create("D:\\FULL");
    ASSERT_TRUE(answer.status.ok());
    const std::string block = pattern(512, 5);
    std::string accepted;
    for (int call = 0; call < 1000; ++call) {
        const platform::DosCountAnswer written = platform::dos_write(answer.handle, bytes_of(block));
        ASSERT_TRUE(written.status.ok());
        accepted += block.substr(0, written.count);
        if (written.count < block.size()) {
            break;
        }
    }
    EXPECT_GT(accepted.size(), 32U * 1024);
    EXPECT_LT(accepted.size(), 1000U * 512);
    EXPECT_TRUE(platform::dos_seek_to_end(answer.handle).status.ok());
    EXPECT_TRUE(platform::dos_close(answer.handle).ok());
    EXPECT_EQ(file_content("d/FULL"), accepted);
}

// Writes 512-byte blocks to a new file until the disk takes less than a block; returns the bytes
// accepted.
std::string fill_disk(const char* dos_name, const std::string& block) {
    const platform::DosOpenAnswer answer = platform::dos_create(dos_name);
    EXPECT_TRUE(answer.status.ok());
    std::string accepted;
    for (int call = 0; call < 10'000; ++call) {
        const platform::DosCountAnswer written = platform::dos_write(answer.handle, bytes_of(block));
        EXPECT_TRUE(written.status.ok()) << "a full disk is a short write, not a failure";
        accepted += block.substr(0, written.count);
        if (written.count < block.size()) {
            break;
        }
    }
    EXPECT_TRUE(platform::dos_close(answer.handle).ok());
    return accepted;
}

// A closed file holds no space past its end once its close has answered: a disk that fills up
// after it takes as many bytes as when another program had written the same file.
TEST_P(SmallDisk, ClosedFileLeavesTheRestOfTheDiskFree) {
    if (!mount_drive_d("size=64k")) {
        GTEST_SKIP() << cannot_mount;
    }
    const std::string first = pattern(20'000, 6);
    const std::string block = pattern(512, 7);
    make_file("d/FIRST", first);
    const std::size_t after_another_program = fill_disk("D:\\FULL", block).size();
    std::filesystem::remove(host("d/FIRST"));
    std::filesystem::remove(host("d/FULL"));
    write_as_member("D:\\FIRST", first);
    EXPECT_EQ(fill_disk("D:\\FULL", block).size(), after_another_program);
    EXPECT_EQ(file_content("d/FIRST"), first);
}

// Another program fills the disk while bytes are being gathered into space the budget granted:
// the write whose write-out fails is short, the rest of the file stays, and at most the gathered
// block is lost. With exact reservations nothing is lost.
TEST_P(SmallDisk, DiskFilledByAnotherWriterIsAShortWrite) {
    if (!mount_drive_d("size=256k")) {
        GTEST_SKIP() << cannot_mount;
    }
    const platform::DosOpenAnswer answer = platform::dos_create("D:\\MEMBER");
    ASSERT_TRUE(answer.status.ok());
    const std::string block = pattern(512, 8);
    std::string accepted;
    const auto write_block = [&] {
        const platform::DosCountAnswer written = platform::dos_write(answer.handle, bytes_of(block));
        EXPECT_TRUE(written.status.ok()) << "a full disk is a short write, not a write fault";
        accepted += block.substr(0, written.count);
        return written.count == block.size();
    };
    for (int call = 0; call < 8; ++call) {
        ASSERT_TRUE(write_block());
    }
    {
        std::ofstream other(host("d/OTHER"), std::ios::binary);
        const std::string filler(4096, 'f');
        while (other.write(filler.data(), static_cast<std::streamsize>(filler.size())) && other.flush()) {
        }
    }
    bool short_write = false;
    for (int call = 0; call < 1000 && !short_write; ++call) {
        short_write = !write_block();
    }
    EXPECT_TRUE(short_write);
    EXPECT_TRUE(platform::dos_close(answer.handle).ok());
    const std::string kept = file_content("d/MEMBER");
    EXPECT_EQ(kept, accepted.substr(0, kept.size())) << "what reached the file is the member's start";
    const platform::host::FileTuning& tuning = GetParam().tuning;
    const bool granted = tuning.space_accounting == SpaceAccounting::budget && tuning.gather_writes &&
                         tuning.buffer_budget_bytes >= tuning.block_bytes;
    EXPECT_LE(accepted.size() - kept.size(), granted ? tuning.block_bytes : 0);
}

// The volume's own choice, seen from outside: under the budget the gathered bytes of a file take
// no space until they go out; exact reservations take it before the bytes are gathered. A volume
// with far more room than the margin takes the budget; a small one, and one that keeps a quota,
// reserve exactly.
TEST(VolumeChoice, BudgetOnlyWhereTheFreeSpaceCanBeTrusted) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root (and unshare -m)";
    }
    const struct {
        const char* name;
        const char* options;
        bool budget;
    } rows[] = {
        {"LargeDisk", "size=512m", true},
        {"SmallDisk", "size=16m", false},
        {"LargeDiskWithAQuota", "size=512m,usrquota", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TemporaryDirectory folder;
        const std::string drive = (folder.path() / "d").string();
        std::filesystem::create_directory(drive);
        const pid_t child = fork();
        if (child == 0) {
            // 3: no mount here; 0: the budget; 1: exact reservations.
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", drive.c_str(), "tmpfs", 0, row.options) != 0) {
                _exit(3);
            }
            setenv("DOS_DRIVE_D", drive.c_str(), 1);
            platform::host::file_tuning() = platform::host::FileTuning{};
            platform::host::reset(platform::host::space_budget());
            const platform::DosOpenAnswer answer = platform::dos_create("D:\\F");
            const std::string block(512, 'b');
            for (int call = 0; call < 40; ++call) {
                (void)platform::dos_write(answer.handle, bytes_of(block));
            }
            struct stat state {};
            const bool taken = stat((drive + "/F").c_str(), &state) == 0 && state.st_blocks > 0;
            (void)platform::dos_close(answer.handle);
            _exit(taken ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 3) {
            std::printf("skipped %s: this tmpfs cannot be mounted here\n", row.name);
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), row.budget ? 0 : 1) << (row.budget ? "budget expected" : "exact expected");
    }
}

// Disks loop-mounted in a child's private mount namespace: ext2, which cannot reserve space ahead
// (no fallocate), and btrfs, copy-on-write, which reserves a buffered write's space within the
// write call itself. Where the volume has room, both gather under the budget: after 20 KiB of
// 512-byte writes nothing has reached the file, nor is any space reserved for it. A small one fills with a short write in every
// way; only the budget may lose the block whose write-out the disk refused.
TEST(DiskImages, GatherUnderTheBudgetAndFillWithAShortWrite) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a disk image needs root to be mounted";
    }
    const struct {
        const char* name;
        const char* make_file_system;
        const char* size;
        SpaceAccounting accounting;
        bool gathered;
        bool fills;
    } rows[] = {
        {"Ext2LargeByVolume", "mkfs.ext2 -q -F", "200M", SpaceAccounting::by_volume, true, false},
        {"Ext2SmallByVolume", "mkfs.ext2 -q -F", "1M", SpaceAccounting::by_volume, false, true},
        {"Ext2SmallExact", "mkfs.ext2 -q -F", "1M", SpaceAccounting::exact, false, true},
        {"Ext2SmallBudget", "mkfs.ext2 -q -F", "1M", SpaceAccounting::budget, true, true},
        {"BtrfsLargeByVolume", "mkfs.btrfs -q -f", "400M", SpaceAccounting::by_volume, true, false},
        {"BtrfsSmallBudget", "mkfs.btrfs -q -f --mixed", "24M", SpaceAccounting::budget, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string tool =
            std::string(row.make_file_system).substr(0, std::string(row.make_file_system).find(' '));
        if (!std::filesystem::exists("/sbin/" + tool) && !std::filesystem::exists("/usr/sbin/" + tool)) {
            std::printf("skipped %s: needs %s\n", row.name, tool.c_str());
            continue;
        }
        test_support::TemporaryDirectory folder;
        const std::string image = (folder.path() / "disk.img").string();
        const std::string drive = (folder.path() / "d").string();
        std::filesystem::create_directory(drive);
        const pid_t child = fork();
        if (child == 0) {
            const std::string make = "truncate -s " + std::string(row.size) + " " + image + " && " +
                                     row.make_file_system + " " + image + " > /dev/null 2>&1 && mount -o loop " +
                                     image + " " + drive;
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                std::system(make.c_str()) != 0) {
                _exit(100);
            }
            setenv("DOS_DRIVE_D", drive.c_str(), 1);
            platform::host::file_tuning() = platform::host::FileTuning{.space_accounting = row.accounting};
            platform::host::reset(platform::host::space_budget());
            const platform::DosOpenAnswer answer = platform::dos_create("D:\\F");
            const std::string block = pattern(512, 9);
            std::string accepted;
            bool failed = false;
            bool short_write = false;
            bool gathered = false;
            bool reserved = false;
            const int calls = row.fills ? 200000 : 4000;  // a small disk fills long before
            for (int call = 0; call < calls && !short_write; ++call) {
                const platform::DosCountAnswer written = platform::dos_write(answer.handle, bytes_of(block));
                failed = failed || !written.status.ok();
                accepted += block.substr(0, written.count);
                short_write = written.count < block.size();
                if (call == 39) {
                    struct stat state {};
                    gathered = stat((drive + "/F").c_str(), &state) == 0 && state.st_size == 0;
                    reserved = state.st_blocks > 0;
                }
            }
            failed = failed || !platform::dos_close(answer.handle).ok();
            std::ifstream in(drive + "/F", std::ios::binary);
            const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::size_t lost_at_most =
                row.accounting == SpaceAccounting::budget ? platform::host::FileTuning{}.block_bytes : 0;
            const bool whole = accepted.starts_with(kept) && accepted.size() - kept.size() <= lost_at_most;
            _exit((failed ? 1 : 0) | (gathered != row.gathered ? 2 : 0) | (short_write != row.fills ? 4 : 0) |
                  (whole ? 0 : 8) | (reserved && row.gathered ? 16 : 0));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 100) {
            std::printf("skipped %s: the image cannot be made or mounted here\n", row.name);
            continue;
        }
        const int faults = WEXITSTATUS(status);
        EXPECT_EQ(faults & 1, 0) << "a DOS call failed: a full disk is a short write";
        EXPECT_EQ(faults & 2, 0) << (row.gathered ? "the writes were not gathered" : "the writes were gathered");
        EXPECT_EQ(faults & 4, 0) << (row.fills ? "the disk did not fill" : "the disk filled");
        EXPECT_EQ(faults & 8, 0) << "the file is not the start of what was accepted, or lost too much";
        EXPECT_EQ(faults & 16, 0) << "space was reserved ahead where the budget should grant it";
    }
}

TEST_P(SmallDisk, CreateWithoutRoomForAnEntryCannotMakeIt) {
    if (!mount_drive_d("size=64k,nr_inodes=2")) {
        GTEST_SKIP() << cannot_mount;
    }
    make_file("d/ONE", "1");
    const platform::DosOpenAnswer answer = platform::dos_create("D:\\TWO");
    EXPECT_EQ(answer.status.error, 5);
    EXPECT_EQ(platform::dos_extended_error().code, platform::extended_error::cannot_make_directory_entry);
}

TEST_P(SmallDisk, ReadOnlyDiskIsWriteProtected) {
    if (!mount_drive_d("size=64k")) {
        GTEST_SKIP() << cannot_mount;
    }
    make_file("d/OLD", "old");
    ASSERT_TRUE(make_drive_d_read_only());
    EXPECT_EQ(platform::dos_open("D:\\OLD", OpenAccess::write).status.error, 5);
    platform::install_critical_error_handler();
    for (const platform::DosOpenAnswer& answer :
         {platform::dos_open("D:\\OLD", OpenAccess::write), platform::dos_create("D:\\NEW")}) {
        EXPECT_EQ(answer.status.error, platform::dos_error::fail_on_critical_error);
        ASSERT_TRUE(answer.status.critical.has_value());
        EXPECT_EQ(answer.status.critical->code, platform::critical_code::write_protected);
        EXPECT_FALSE(answer.status.critical->character_device);
    }
    const platform::DosOpenAnswer reading = platform::dos_open("D:\\OLD", OpenAccess::read);
    ASSERT_TRUE(reading.status.ok());
    EXPECT_EQ(read_through_dos(reading.handle), "old");
    EXPECT_TRUE(platform::dos_close(reading.handle).ok());
}

INSTANTIATE_TEST_SUITE_P(HostFiles, SmallDisk, testing::ValuesIn(tunings),
                         [](const testing::TestParamInfo<Tuning>& info) { return info.param.name; });

}  // namespace
