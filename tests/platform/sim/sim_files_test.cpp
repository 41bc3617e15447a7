/*
 * Checks that the simulated machine answers file and handle calls as DOS does: names, errors,
 * positions, disk room, devices and faults armed by a test. Each test starts from the same small
 * tree on C: and D:, acts through the platform calls, and compares both the answers and the state
 * the machine keeps. That state includes the record of calls, whose last entry shows what the
 * latest call was given. The helpers report a failed call but let the test go on, so a later check
 * may fail as a result of an earlier one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/files.h"
#include "platform/sim/machine.h"
#include "support/row_name.h"

namespace {

using platform::DosDevice;
using platform::Handle;
using platform::OpenAccess;
namespace sim = platform::sim;
namespace dos_error = platform::dos_error;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Returns the count DOS reports, which can be less than the text's size without an error when the
// disk is full.
std::uint16_t write_text(Handle handle, std::string_view text) {
    const auto answer = platform::dos_write(handle, bytes_of(text));
    EXPECT_TRUE(answer.status.ok()) << "write error " << answer.status.error;
    return answer.count;
}

// Asks for count bytes and cuts the buffer to what was delivered, so the end of a file gives an
// empty string.
std::string read_text(Handle handle, std::size_t count) {
    std::vector<std::uint8_t> buffer(count);
    const auto answer = platform::dos_read(handle, buffer);
    EXPECT_TRUE(answer.status.ok()) << "read error " << answer.status.error;
    return {buffer.begin(), buffer.begin() + answer.count};
}

Handle open_ok(std::string_view path, OpenAccess access) {
    const auto answer = platform::dos_open(path, access);
    EXPECT_TRUE(answer.status.ok()) << path << ": error " << answer.status.error;
    return answer.handle;
}

// D:\BATCH starts with exactly three entries: SUB, RO.BAT and OLD.BAT. One test counts them, so
// adding an entry here breaks it. OLD.BAT has 1000 bytes so that overwriting, cutting off and the
// room given back can be told apart.
class SimFiles : public testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        sim::add_file("C:\\BATFILES", "START X\r\nEND\r\n");
        // Only the innermost directory is named; the files added next rely on D:\BATCH being there
        // too.
        sim::add_directory("D:\\BATCH\\SUB");
        sim::add_file("D:\\BATCH\\RO.BAT", "old", sim::FileAttribute::read_only);
        sim::add_file("D:\\BATCH\\OLD.BAT", std::string(1000, 'x'));
    }
};

enum class Request { open_read, open_write, create };

struct AnswerCase {
    Request request;
    std::string_view path;
    // 0 means the call succeeds.
    std::uint16_t error;
};

void PrintTo(const AnswerCase& row, std::ostream* out) {
    *out << "request " << static_cast<int>(row.request) << " of " << testing::PrintToString(std::string(row.path));
}

class SimFilesAnswers : public SimFiles, public testing::WithParamInterface<AnswerCase> {};

TEST_P(SimFilesAnswers, AnswerAsDos) {
    const AnswerCase& row = GetParam();
    const auto answer = row.request == Request::create      ? platform::dos_create(row.path)
                        : row.request == Request::open_read ? platform::dos_open(row.path, OpenAccess::read)
                                                            : platform::dos_open(row.path, OpenAccess::write);
    EXPECT_EQ(answer.status.error, row.error) << row.path;
    // These refusals are ordinary answers, not critical errors, so no handler has to be installed.
    EXPECT_FALSE(answer.status.critical);
    ASSERT_FALSE(sim::machine().calls.empty());
    // The record must hold the same error that the program was given, also for a call that
    // succeeded.
    EXPECT_EQ(sim::machine().calls.back().error, row.error);
}

// A missing last component is file_not_found, but a missing directory, a file used as a directory,
// an unknown drive, a step above the root or a trailing backslash is path_not_found. A wildcard
// gives file_not_found on open and path_not_found on create. NUL works in SUB but not in NODIR,
// because the directory must exist even for a device.
INSTANTIATE_TEST_SUITE_P(
    Table, SimFilesAnswers,
    testing::Values(AnswerCase{Request::open_read, "C:\\BATFILES", 0},
                    AnswerCase{Request::open_read, "c:/batfiles", 0},
                    AnswerCase{Request::open_read, "\\BATFILES", 0},
                    AnswerCase{Request::open_read, "C:\\MISSING", dos_error::file_not_found},
                    AnswerCase{Request::open_read, "D:\\BATCH\\A?.BAT", dos_error::file_not_found},
                    AnswerCase{Request::open_read, "C:\\NODIR\\X", dos_error::path_not_found},
                    AnswerCase{Request::open_read, "C:\\BATFILES\\X", dos_error::path_not_found},
                    AnswerCase{Request::open_read, "Q:\\X", dos_error::path_not_found},
                    AnswerCase{Request::open_read, "D:\\..\\X", dos_error::path_not_found},
                    AnswerCase{Request::open_read, "D:\\BATCH\\", dos_error::path_not_found},
                    AnswerCase{Request::open_read, "D:\\BATCH", dos_error::access_denied},
                    AnswerCase{Request::open_read, "D:\\BATCH\\SUB\\..", dos_error::access_denied},
                    AnswerCase{Request::open_read, "D:\\BATCH\\SUB\\..\\RO.BAT", 0},
                    AnswerCase{Request::open_write, "D:\\BATCH\\RO.BAT", dos_error::access_denied},
                    AnswerCase{Request::open_write, "D:\\BATCH\\OLD.BAT", 0},
                    AnswerCase{Request::create, "D:\\BATCH\\RO.BAT", dos_error::access_denied},
                    AnswerCase{Request::create, "D:\\BATCH", dos_error::access_denied},
                    AnswerCase{Request::create, "D:\\NODIR\\X.BAT", dos_error::path_not_found},
                    AnswerCase{Request::create, "D:\\BATCH\\A*.BAT", dos_error::path_not_found},
                    AnswerCase{Request::create, "D:\\BATCH\\NEW.BAT", 0},
                    AnswerCase{Request::create, "D:\\BATCH\\SUB\\NUL", 0},
                    AnswerCase{Request::open_write, "C:\\NODIR\\NUL", dos_error::path_not_found}),
    test_support::NameByText<&AnswerCase::path>{});

struct StoredNameCase {
    std::string_view created;
    std::string_view stored;
};

void PrintTo(const StoredNameCase& row, std::ostream* out) {
    *out << testing::PrintToString(std::string(row.created));
}

class SimFilesNames : public SimFiles, public testing::WithParamInterface<StoredNameCase> {};

TEST_P(SimFilesNames, CreateStoresTheNameAsDosDoes) {
    const auto answer = platform::dos_create(std::string("D:\\BATCH\\SUB\\") + std::string(GetParam().created));
    ASSERT_TRUE(answer.status.ok());
    // The whole listing is compared, so this also shows that the name was not stored a second time
    // as it was typed.
    EXPECT_EQ(sim::directory_names("D:\\BATCH\\SUB"), std::vector<std::string>{std::string(GetParam().stored)});
    // Any spelling that DOS stores the same way finds the same file.
    EXPECT_TRUE(
        platform::dos_open(std::string("d:/batch/sub/") + std::string(GetParam().created), OpenAccess::read)
            .status.ok());
}

INSTANTIATE_TEST_SUITE_P(Names, SimFilesNames,
                         testing::Values(StoredNameCase{"x.bat", "X.BAT"},
                                         StoredNameCase{"VERYLONGNAME.BAT", "VERYLONG.BAT"},
                                         StoredNameCase{"ABC.DEFG", "ABC.DEF"}, StoredNameCase{"trail.", "TRAIL"}),
                         test_support::NameByText<&StoredNameCase::created>{});

TEST_F(SimFiles, DeviceNamesOpenDevicesInAnyDirectory) {
    const Handle nul = open_ok("D:\\BATCH\\SUB\\nul.txt", OpenAccess::read_write);
    const auto nul_info = platform::dos_get_device_info(nul);
    // Both bits are masked and compared together, since finding only one of them would not prove
    // the handle is the null device.
    EXPECT_EQ(nul_info.info & (platform::device_bit::character_device | platform::device_bit::null_device),
              platform::device_bit::character_device | platform::device_bit::null_device);
    // The null device reports all five bytes as written but keeps none, so the read that follows
    // is at the end at once.
    EXPECT_EQ(write_text(nul, "taken"), 5);
    EXPECT_EQ(read_text(nul, 10), "");
    // For a device the record holds the device's name, not the path that was opened.
    EXPECT_EQ(sim::machine().calls.back().path, "NUL");

    const Handle con = open_ok("D:\\BATCH\\CON", OpenAccess::write);
    const auto con_info = platform::dos_get_device_info(con).info;
    EXPECT_NE(con_info & platform::device_bit::character_device, 0);
    EXPECT_NE(con_info & platform::device_bit::console_output, 0);
    write_text(con, "hello\r\n");
    EXPECT_EQ(sim::machine().console.output, "hello\r\n");
    EXPECT_TRUE(sim::directory_names("D:\\BATCH").size() == 3) << "no file is made for a device";
}

TEST_F(SimFiles, PrinterIsNotReadyUntilMadeReady) {
    const Handle printer = open_ok("D:\\BATCH\\LPT1.BAT", OpenAccess::write);
    // A printer that is not ready raises a critical error, and without the program's handler the
    // simulation throws instead of answering.
    EXPECT_THROW((void)platform::dos_write(printer, bytes_of("x")), sim::UnhandledCriticalError);

    // With the handler in place the same write comes back as a failed call, and its status carries
    // the details of the critical error.
    platform::install_critical_error_handler();
    const auto answer = platform::dos_write(printer, bytes_of("x"));
    EXPECT_EQ(answer.status.error, dos_error::fail_on_critical_error);
    ASSERT_TRUE(answer.status.critical);
    EXPECT_EQ(answer.status.critical->code, platform::critical_code::not_ready);
    EXPECT_TRUE(answer.status.critical->character_device);

    // The handle opened before stays usable; only the state of the device has changed.
    sim::set_device_readiness(DosDevice::lpt1, sim::DeviceReadiness::ready);
    EXPECT_EQ(write_text(printer, "page"), 4);
    EXPECT_EQ(sim::device_state(DosDevice::lpt1).output, "page");
}

// The table has 20 places and handles 0 to 4 are taken from the start, which leaves 15 for the
// program. A create needs a handle just as an open does, so it is refused too.
TEST_F(SimFiles, HandlesRunOutAtTheLimit) {
    for (int opened = 0; opened < 15; ++opened) {
        open_ok("C:\\BATFILES", OpenAccess::read);
    }
    EXPECT_EQ(platform::dos_open("C:\\BATFILES", OpenAccess::read).status.error, dos_error::too_many_open_files);
    EXPECT_EQ(platform::dos_create("D:\\BATCH\\NEW.BAT").status.error, dos_error::too_many_open_files);
    EXPECT_EQ(sim::open_program_handles().size(), 15U);

    // A limit of 6 keeps handles 0 to 5, so of the program's fifteen only handle 5 is left.
    sim::set_handle_limit(6);
    EXPECT_EQ(sim::open_program_handles(), std::vector<Handle>{5});
    ASSERT_TRUE(platform::dos_close(5).ok());
    EXPECT_EQ(open_ok("C:\\BATFILES", OpenAccess::read), 5) << "the lowest free handle";
}

TEST_F(SimFiles, HandleCallsRefuseWhatTheHandleIsNotOpenFor) {
    const Handle reading = open_ok("C:\\BATFILES", OpenAccess::read);
    const Handle writing = open_ok("D:\\BATCH\\OLD.BAT", OpenAccess::write);
    std::vector<std::uint8_t> buffer(4);
    // An open handle used in the wrong direction gives access_denied. A handle that is closed, or
    // was never in the table, gives invalid_handle.
    EXPECT_EQ(platform::dos_write(reading, bytes_of("x")).status.error, dos_error::access_denied);
    EXPECT_EQ(platform::dos_read(writing, buffer).status.error, dos_error::access_denied);
    ASSERT_TRUE(platform::dos_close(reading).ok());
    EXPECT_EQ(platform::dos_close(reading).error, dos_error::invalid_handle);
    EXPECT_EQ(platform::dos_read(reading, buffer).status.error, dos_error::invalid_handle);
    EXPECT_EQ(platform::dos_write(99, bytes_of("x")).status.error, dos_error::invalid_handle);
    EXPECT_EQ(platform::dos_get_device_info(99).status.error, dos_error::invalid_handle);
    // The extended error keeps the latest failure, here the one for handle 99.
    EXPECT_EQ(platform::dos_extended_error().code, dos_error::invalid_handle);
}

TEST_F(SimFiles, ReadsComeInTheBlocksAsked) {
    sim::add_file("C:\\BIG", std::string(600, 'b'));
    const Handle big = open_ok("C:\\BIG", OpenAccess::read);
    // 600 bytes come as 512, then the remaining 88, then 0 at the end.
    EXPECT_EQ(read_text(big, 512).size(), 512U);
    EXPECT_EQ(read_text(big, 512).size(), 88U);
    EXPECT_EQ(read_text(big, 512).size(), 0U);
    // The record keeps the count that was asked for, not the 0 bytes that were delivered.
    EXPECT_EQ(sim::machine().calls.back().count, 512U);
    EXPECT_EQ(sim::machine().calls.back().path, "C:\\BIG");
}

TEST_F(SimFiles, WriteOfNothingCutsTheFileAtThePosition) {
    const Handle old = open_ok("D:\\BATCH\\OLD.BAT", OpenAccess::write);
    EXPECT_EQ(write_text(old, "ab"), 2);
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\OLD.BAT")->size(), 1000U) << "overwrites in place";
    // In DOS a write of zero bytes sets the file's length to the current position. The position is
    // 2 after "ab", so the other 998 bytes go.
    EXPECT_EQ(write_text(old, ""), 0);
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\OLD.BAT"), "ab");
    EXPECT_EQ(sim::machine().calls.back().service, "write");
    EXPECT_EQ(sim::machine().calls.back().count, 0U);
    // The position after a seek to the end is the file's size, which confirms the cut.
    EXPECT_EQ(platform::dos_seek_to_end(old).position, 2U);
    ASSERT_TRUE(platform::dos_close(old).ok());
    EXPECT_EQ(sim::machine().calls.back().service, "close");
    // The record of a close still names the file, although the handle is free afterwards.
    EXPECT_EQ(sim::machine().calls.back().path, "D:\\BATCH\\OLD.BAT");
}

TEST_F(SimFiles, CreateEmptiesAnExistingFile) {
    // The lower-case path must reach the existing file; its old bytes are gone as soon as the
    // create succeeds, before anything is written.
    const auto created = platform::dos_create("d:\\batch\\old.bat");
    ASSERT_TRUE(created.status.ok());
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\OLD.BAT"), "");
    EXPECT_EQ(write_text(created.handle, "new"), 3);
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\OLD.BAT"), "new");
}

TEST_F(SimFiles, FullDiskWritesWhatFits) {
    // The room is what may still be added to the drive; the 1000 bytes already in OLD.BAT do not
    // use it up.
    sim::set_disk_room('D', 700);
    const Handle file = platform::dos_create("D:\\BATCH\\NEW.BAT").handle;
    EXPECT_EQ(write_text(file, std::string(512, 'a')), 512);
    // After the first 512 bytes only 700 - 512 = 188 are left. A short count with no error is how
    // a full disk shows itself, and the next write takes 0.
    EXPECT_EQ(write_text(file, std::string(512, 'b')), 188) << "the write that crosses the limit";
    EXPECT_EQ(write_text(file, "c"), 0);
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\NEW.BAT")->size(), 700U);
    // Cutting the old file off gives its room back.
    const Handle old = open_ok("D:\\BATCH\\OLD.BAT", OpenAccess::write);
    // The file was just opened, so its position is 0 and the empty write removes all 1000 bytes.
    write_text(old, "");
    EXPECT_EQ(write_text(file, "d"), 1);
}

TEST_F(SimFiles, FileHeldByAnotherProcessIsRefusedWithItsCause) {
    sim::lock_file("D:\\BATCH\\OLD.BAT", sim::OtherProcessLock::sharing);
    // The call itself answers plain access_denied for either kind of hold. Only the extended error
    // tells a sharing violation from a lock violation, so it has to be read before another failure
    // replaces it.
    EXPECT_EQ(platform::dos_open("D:\\BATCH\\OLD.BAT", OpenAccess::write).status.error, dos_error::access_denied);
    EXPECT_EQ(platform::dos_extended_error().code, platform::extended_error::sharing_violation);
    sim::lock_file("D:\\BATCH\\OLD.BAT", sim::OtherProcessLock::lock);
    EXPECT_EQ(platform::dos_create("D:\\BATCH\\OLD.BAT").status.error, dos_error::access_denied);
    EXPECT_EQ(platform::dos_extended_error().code, platform::extended_error::lock_violation);
    // A later success leaves the last error as it was.
    open_ok("C:\\BATFILES", OpenAccess::read);
    EXPECT_EQ(platform::dos_extended_error().code, platform::extended_error::lock_violation);
}

TEST_F(SimFiles, ReadOnlyFileHeldByAnotherProcessIsRefusedAsReadOnly) {
    // DOS looks at the file's attribute before it asks the sharing rules.
    sim::lock_file("D:\\BATCH\\RO.BAT", sim::OtherProcessLock::sharing);
    EXPECT_EQ(platform::dos_open("D:\\BATCH\\RO.BAT", OpenAccess::write).status.error, dos_error::access_denied);
    EXPECT_EQ(platform::dos_extended_error().code, dos_error::access_denied);
    // Reading is allowed by the read-only attribute, so this open gets as far as the sharing rules
    // and has a different cause.
    EXPECT_EQ(platform::dos_open("D:\\BATCH\\RO.BAT", OpenAccess::read).status.error, dos_error::access_denied);
    EXPECT_EQ(platform::dos_extended_error().code, platform::extended_error::sharing_violation);
}

TEST_F(SimFiles, FaultFailsTheNthMatchingCallOnly) {
    sim::add_file("C:\\OTHER", std::string(2000, 'o'));
    sim::Fault fault = sim::failing_call("read", dos_error::access_denied);
    // Only calls that match both the service and the path are counted. The reads of C:\OTHER
    // therefore do not use up the count, and the second read of BATFILES is the one that fails.
    fault.nth = 2;
    // The path is given in lower case on purpose: it has to match the file however it is spelled.
    fault.path = "c:\\batfiles";
    // The extended error is set apart from the call's own error, so the read answers access_denied
    // while its cause is a lock violation.
    fault.extended = platform::ExtendedError{0x21, 10, 2, 2};
    sim::arm_fault(fault);
    const Handle other = open_ok("C:\\OTHER", OpenAccess::read);
    const Handle batfiles = open_ok("C:\\BATFILES", OpenAccess::read);
    std::vector<std::uint8_t> buffer(4);
    EXPECT_TRUE(platform::dos_read(other, buffer).status.ok());
    EXPECT_TRUE(platform::dos_read(batfiles, buffer).status.ok());
    EXPECT_TRUE(platform::dos_read(other, buffer).status.ok());
    const auto failed = platform::dos_read(batfiles, buffer);
    EXPECT_EQ(failed.status.error, dos_error::access_denied);
    EXPECT_EQ(failed.count, 0);
    EXPECT_EQ(platform::dos_extended_error().code, platform::extended_error::lock_violation);
    // A fault is spent once it has struck.
    EXPECT_EQ(sim::armed_fault_count(), 0U);
    // The file begins "START X". The first read took "STAR", so the next bytes must be "T X" and
    // the carriage return.
    EXPECT_EQ(read_text(batfiles, 4), "T X\r") << "the failed read moved nothing";
}

TEST_F(SimFiles, CriticalFaultNeedsTheProgramsHandler) {
    const platform::CriticalError write_protected{platform::critical_code::write_protected, false, false};
    // The fault waits for the next create, which has no handler yet and so throws.
    sim::arm_fault(sim::critical_call("create", write_protected));
    EXPECT_THROW((void)platform::dos_create("D:\\BATCH\\NEW.BAT"), sim::UnhandledCriticalError);

    platform::install_critical_error_handler();
    // The code says general failure, but the sharing mark makes the extended error a sharing
    // violation.
    const platform::CriticalError sharing{platform::critical_code::general_failure, false, true};
    sim::Fault on_close = sim::critical_call("close", sharing);
    // The fault is tied to a handle number before the file is open. This works because an open
    // takes the lowest free handle, which is 5 here, and the ASSERT_EQ below guards that
    // assumption.
    on_close.handle = 5;
    sim::arm_fault(on_close);
    const Handle file = open_ok("D:\\BATCH\\OLD.BAT", OpenAccess::write);
    ASSERT_EQ(file, 5);
    const auto answer = platform::dos_close(file);
    EXPECT_EQ(answer.error, dos_error::fail_on_critical_error);
    ASSERT_TRUE(answer.critical);
    EXPECT_TRUE(answer.critical->sharing_or_lock);
    EXPECT_EQ(platform::dos_extended_error().code, platform::extended_error::sharing_violation);
    EXPECT_EQ(sim::machine().dos.critical_handler_installs, 1);
}

TEST_F(SimFiles, FaultAnswersAnyDosErrorOnAnyService) {
    // Opened before the faults are armed, or this open would take the one meant for the open
    // below.
    const Handle file = open_ok("D:\\BATCH\\OLD.BAT", OpenAccess::write);
    const char* services[] = {"open",
                              "create",
                              "close",
                              "read",
                              "write",
                              "seek_end",
                              "get_device_info",
                              "set_device_info",
                              "current_directory"};
    // One fault per service is armed at once, and each call below takes only its own, whatever the
    // order of the calls.
    for (const char* service : services) {
        sim::arm_fault(sim::failing_call(service, 0x1F));
    }
    std::vector<std::uint8_t> buffer(1);
    EXPECT_EQ(platform::dos_open("C:\\BATFILES", OpenAccess::read).status.error, 0x1F);
    EXPECT_EQ(platform::dos_create("C:\\NEW").status.error, 0x1F);
    EXPECT_EQ(platform::dos_read(file, buffer).status.error, 0x1F);
    EXPECT_EQ(platform::dos_write(file, bytes_of("x")).status.error, 0x1F);
    EXPECT_EQ(platform::dos_seek_to_end(file).status.error, 0x1F);
    EXPECT_EQ(platform::dos_get_device_info(file).status.error, 0x1F);
    EXPECT_EQ(platform::dos_set_device_info(file, 0).error, 0x1F);
    EXPECT_EQ(platform::dos_current_directory(0).status.error, 0x1F);
    // Close comes last because the calls above need the handle. As it fails, the handle stays in
    // the table.
    EXPECT_EQ(platform::dos_close(file).error, 0x1F);
    EXPECT_EQ(sim::armed_fault_count(), 0U);
    EXPECT_EQ(sim::open_program_handles(), std::vector<Handle>{file}) << "the failed close left it open";
}

TEST_F(SimFiles, DeviceInformationTellsFilesFromDevices) {
    const Handle file = platform::dos_create("D:\\BATCH\\NEW.BAT").handle;
    // For a file the low bits hold the drive, counted from 0 for A:, so D: gives 3. The
    // not_written bit is set until the first write clears it.
    EXPECT_EQ(platform::dos_get_device_info(file).info, 3 | platform::device_bit::not_written);
    write_text(file, "x");
    EXPECT_EQ(platform::dos_get_device_info(file).info, 3);
    // Device information can be set only for a device, so a file's handle is refused.
    EXPECT_EQ(platform::dos_set_device_info(file, platform::device_bit::raw_mode).error,
              dos_error::invalid_function);

    // Handles 0, 1 and 2 share the console, so raw mode set on one holds for all.
    const std::uint16_t console = platform::dos_get_device_info(platform::standard_output).info;
    // In the DOS device word 0x80 marks a character device, and 0x02 and 0x01 mark console output
    // and console input.
    EXPECT_EQ(console & 0x83, 0x83);
    // The bits just read are passed back with raw mode added, so the others stay as they were.
    ASSERT_TRUE(
        platform::dos_set_device_info(platform::standard_output, console | platform::device_bit::raw_mode).ok());
    EXPECT_NE(platform::dos_get_device_info(platform::standard_input).info & platform::device_bit::raw_mode, 0);
}

TEST_F(SimFiles, CurrentDriveAndDirectoryResolveRelativePaths) {
    // The two calls number drives differently. The current drive counts from 0, so C: is 2 and D:
    // is 3; the directory call counts from 1, so D: is 4, and 0 means the current drive.
    EXPECT_EQ(platform::dos_current_drive(), 2);
    EXPECT_EQ(platform::dos_current_directory(0).directory, "");
    sim::set_current_drive('D');
    sim::set_current_directory('D', "\\batch\\sub");
    EXPECT_EQ(platform::dos_current_drive(), 3);
    // The answer has no drive and no leading backslash, and it is in upper case however the
    // directory was set. For a root it is empty.
    EXPECT_EQ(platform::dos_current_directory(4).directory, "BATCH\\SUB");
    // Drive 5 is E:, which this machine does not have, and 27 lies past Z:.
    EXPECT_EQ(platform::dos_current_directory(5).status.error, dos_error::invalid_drive);
    EXPECT_EQ(platform::dos_current_directory(27).status.error, dos_error::invalid_drive);
    // From D:\BATCH\SUB the ".." steps up to D:\BATCH, and the name is stored in upper case.
    ASSERT_TRUE(platform::dos_create("..\\rel.bat").status.ok());
    EXPECT_TRUE(sim::file_bytes("D:\\BATCH\\REL.BAT"));
    EXPECT_EQ(sim::resolved_path("x"), "D:\\BATCH\\SUB\\X");
    EXPECT_EQ(sim::resolved_path("C:\\NODIR\\x.bat"), "C:\\NODIR\\X.BAT") << "named alike, present or not";
    // A device name resolves to the device even where the directory is missing, although opening
    // it there would fail.
    EXPECT_EQ(sim::resolved_path("C:\\NODIR\\lpt2.x"), "LPT2");
}

}  // namespace
