// One table of DOS calls and the answers DOS gives them, compiled into the host machine's tests
// (real files in a temporary folder) and into the simulated machine's, so that both machines are
// held to the same answers. Each test program links one machine and supplies the adapter below.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "support/key_print.h"
#include "support/row_name.h"

namespace dos_answers {

// What each machine holds before every row: entries named by their DOS paths, as DOS stores them.
enum class EntryKind : std::uint8_t { directory, file, read_only_file };

struct Entry {
    std::string_view dos_path;
    EntryKind kind = EntryKind::file;
    std::string_view bytes = {};
};

inline constexpr Entry machine_entries[] = {
    {"C:\\BATFILES", EntryKind::file, "ab\r\ncd\r\n"},
    {"D:\\BATCH", EntryKind::directory},
    {"D:\\BATCH\\SUB", EntryKind::directory},
    {"D:\\BATCH\\OLD.BAT", EntryKind::file, "old contents"},
    {"D:\\BATCH\\RO.BAT", EntryKind::read_only_file, "kept"},
};

// The adapter, one per machine: a fresh machine that holds machine_entries and nothing else, with
// the program's critical-error handler installed; the machine put away after the row; the bytes
// of a file under its DOS path as DOS stores it, nothing when the machine holds no file there.
void set_up_machine();
void tear_down_machine();
std::optional<std::string> stored_bytes(std::string_view dos_path);
// Puts a key into the machine's BIOS keyboard buffer, behind the keys already there.
void type_key(platform::KeyPress key);

// A path handed to open or create, and what DOS answers.
enum class Request : std::uint8_t { open_read, open_write, create };

struct PathRow {
    std::string_view path;
    Request request = Request::open_read;
    std::uint16_t error = 0;        // 0: the call succeeds
    std::uint16_t device_info = 0;  // on success: function 44h's word for the new handle
};

// Disk files are on drive C (2) or D (3), not yet written (bit 6); DOS's devices have their own.
constexpr std::uint16_t on_c = 0x0042;
constexpr std::uint16_t on_d = 0x0043;
constexpr std::uint16_t nul_info = 0x8084;
constexpr std::uint16_t prn_info = 0xA0C0;
constexpr std::uint16_t clock_info = 0x80C8;

namespace code = platform::dos_error;

inline const PathRow path_rows[] = {
    // Names as given, in other case, relative to the root, with either separator.
    {"C:\\BATFILES", Request::open_read, 0, on_c},
    {"c:\\batfiles", Request::open_read, 0, on_c},
    {"C:BATFILES", Request::open_read, 0, on_c},
    {"C:/BATFILES", Request::open_read, 0, on_c},
    {"D:\\BATCH\\OLD.BAT", Request::open_write, 0, on_d},
    {"D:\\BATCH\\OLDFILE.BAT.", Request::open_read, code::file_not_found},
    // ".", ".." and empty components; every directory entered must exist, even one left again.
    {"D:\\BATCH\\.\\OLD.BAT", Request::open_read, 0, on_d},
    {"D:\\BATCH\\SUB\\..\\OLD.BAT", Request::open_read, 0, on_d},
    {"D:\\BATCH\\\\OLD.BAT", Request::open_read, 0, on_d},
    {"D:\\\\BATCH\\OLD.BAT", Request::open_read, 0, on_d},
    {"D:\\NODIR\\..\\BATCH\\OLD.BAT", Request::open_read, code::path_not_found},
    {"D:\\BATCH\\OLD.BAT\\..\\RO.BAT", Request::open_read, code::path_not_found},
    {"D:\\..\\BATCH\\OLD.BAT", Request::open_read, code::path_not_found},
    {"D:\\BATCH\\..\\..", Request::open_read, code::path_not_found},
    // A directory is no file; a path that ends in a separator names none.
    {"D:\\BATCH\\SUB", Request::open_read, code::access_denied},
    {"D:\\BATCH\\SUB", Request::create, code::access_denied},
    {"D:\\BATCH\\.", Request::open_read, code::access_denied},
    {"D:\\BATCH\\SUB\\..", Request::open_write, code::access_denied},
    {"D:\\BATCH\\", Request::open_read, code::path_not_found},
    {"D:\\BATCH\\", Request::create, code::path_not_found},
    {"", Request::open_read, code::path_not_found},
    // Missing files and directories.
    {"D:\\BATCH\\NEW.BAT", Request::open_read, code::file_not_found},
    {"D:\\BATCH\\NEW.BAT", Request::open_write, code::file_not_found},
    {"D:\\NODIR\\NEW.BAT", Request::open_read, code::path_not_found},
    {"D:\\NODIR\\NEW.BAT", Request::create, code::path_not_found},
    // Read-only files may be read only.
    {"D:\\BATCH\\RO.BAT", Request::open_read, 0, on_d},
    {"D:\\BATCH\\RO.BAT", Request::open_write, code::access_denied},
    {"D:\\BATCH\\RO.BAT", Request::create, code::access_denied},
    // Names DOS refuses: in the last component "file not found" to an open and "path not found"
    // to a create, on the way always "path not found".
    {"D:\\BATCH\\*.BAT", Request::open_read, code::file_not_found},
    {"D:\\BATCH\\*.BAT", Request::create, code::path_not_found},
    {"D:\\BATCH\\A+B", Request::open_read, code::file_not_found},
    {"D:\\BATCH\\A+B", Request::create, code::path_not_found},
    {"D:\\BAT?H\\OLD.BAT", Request::open_read, code::path_not_found},
    {"D:\\BATCH\\A.B.C", Request::create, code::path_not_found},
    {"1:X", Request::open_read, code::file_not_found},
    {"1:X", Request::create, code::path_not_found},
    // DOS's devices, known in every directory that exists, and never a directory themselves.
    {"D:\\BATCH\\NUL", Request::open_read, 0, nul_info},
    {"nul.txt", Request::open_write, 0, nul_info},
    {"D:\\BATCH\\PRN", Request::create, 0, prn_info},
    {"D:\\BATCH\\CLOCK$", Request::create, 0, clock_info},
    {"clock$.bat", Request::open_read, 0, clock_info},
    {"D:\\NODIR\\NUL", Request::open_read, code::path_not_found},
    {"D:\\NUL\\X", Request::open_read, code::path_not_found},
    {"D:\\CON\\X", Request::create, code::path_not_found},
};

inline void PrintTo(const PathRow& row, std::ostream* out) { *out << '"' << row.path << '"'; }

inline platform::DosOpenAnswer request(Request kind, std::string_view path) {
    switch (kind) {
        case Request::open_read:
            return platform::dos_open(path, platform::OpenAccess::read);
        case Request::open_write:
            return platform::dos_open(path, platform::OpenAccess::write);
        case Request::create:
            break;
    }
    return platform::dos_create(path);
}

// One step of a short run of calls on the handle that the last open or create gave.
enum class Call : std::uint8_t {
    open_read,
    open_write,
    create,             // text: the path
    read,               // number: bytes asked; text: the bytes expected
    read_in_place,      // as read, through dos_read_in_place
    write,              // text: the bytes; number: the count expected
    write_from_place,   // as write, from the place dos_write_place gives, if any
    write_on_in_place,  // as write, from where the last write from a place ended, if it has room
    close,
    device_info,     // number: the word expected
    set_raw,         // sets the raw-mode bit
    seek_end,        // number: the position expected
    extended_error,  // number: the code expected; extended: class, action, locus
    direct_output,   // text: the bytes, through function 06h
    console_column,  // number: the console's column expected
};

struct Step {
    Call call = Call::close;
    std::string_view text = {};
    std::uint16_t error = 0;
    std::uint32_t number = 0;
    platform::ExtendedError extended = {};
    // In place of the text, when not 0: for a write the bytes given (all "x"), for a read the
    // count expected.
    std::uint32_t length = 0;
};

struct RunRow {
    std::string_view name;
    std::vector<Step> steps;
    // Afterwards the machine holds these bytes under this DOS path (no path: nothing to check).
    std::string_view file = {};
    std::optional<std::string_view> bytes = {};
};

inline void PrintTo(const RunRow& row, std::ostream* out) { *out << row.name; }

// A whole DOS block of bytes, and the file it begins.
inline const std::string block_of_x(512, 'x');
inline const std::string block_of_x_then_abc = block_of_x + "abc";
inline const std::string three_blocks_of_x_then_abc = block_of_x + block_of_x + block_of_x_then_abc;

inline const RunRow run_rows[] = {
    {"ReadsInBlocksUntilTheEnd",
     {{Call::open_read, "C:\\BATFILES"},
      {Call::read, "ab\r\n", 0, 4},
      {Call::read, "cd\r\n", 0, 100},
      {Call::read, "", 0, 100},
      {Call::close}}},
    // A read in place answers as a read does, wherever the bytes are handed out from, and leaves
    // the position where a read would.
    {"ReadsInPlaceAsReadsDo",
     {{Call::open_read, "C:\\BATFILES"},
      {Call::read_in_place, "ab", 0, 2},
      {Call::read_in_place, "\r\nc", 0, 3},
      {Call::read, "d", 0, 1},
      {Call::read_in_place, "\r\n", 0, 100},
      {Call::read_in_place, "", 0, 100},
      {Call::seek_end, {}, 0, 8},
      {Call::read_in_place, "", 0, 1},
      {Call::close}}},
    {"ReadInPlaceOnAHandleOpenForWritingIsRefused",
     {{Call::open_write, "D:\\BATCH\\OLD.BAT"},
      {Call::read_in_place, "", code::access_denied, 10},
      {Call::close}}},
    {"ReadInPlaceOfNulGivesNothing", {{Call::open_read, "NUL"}, {Call::read_in_place, "", 0, 10}, {Call::close}}},
    // A write from the place for it answers as a write does; the host has a place once the
    // handle gathers, after a first whole block.
    {"WritesFromThePlaceAsWritesDo",
     {{Call::create, "D:\\BATCH\\NEW.BAT"},
      {Call::write_from_place, block_of_x, 0, 512},
      {Call::write_from_place, "abc", 0, 3},
      {Call::close}},
     "D:\\BATCH\\NEW.BAT",
     block_of_x_then_abc},
    // Writes that each go on where the last one from the place ended answer as writes do.
    {"WritesGoOnInThePlace",
     {{Call::create, "D:\\BATCH\\NEW.BAT"},
      {Call::write_from_place, block_of_x, 0, 512},
      {Call::write_from_place, block_of_x, 0, 512},
      {Call::write_on_in_place, block_of_x, 0, 512},
      {Call::write_on_in_place, "abc", 0, 3},
      {Call::close}},
     "D:\\BATCH\\NEW.BAT",
     three_blocks_of_x_then_abc},
    {"HandleOpenForReadingHasNoWritePlace",
     {{Call::open_read, "D:\\BATCH\\OLD.BAT"},
      {Call::write_from_place, "x", code::access_denied, 0},
      {Call::close}},
     "D:\\BATCH\\OLD.BAT",
     "old contents"},
    {"CreateWritesAFileOfStoredName",
     {{Call::create, "d:\\batch\\newfilename.txtx"}, {Call::write, "abc", 0, 3}, {Call::close}},
     "D:\\BATCH\\NEWFILEN.TXT",
     "abc"},
    {"CreateCutsAnExistingFile", {{Call::create, "D:\\BATCH\\OLD.BAT"}, {Call::close}}, "D:\\BATCH\\OLD.BAT", ""},
    {"WriteOfNothingCutsAtThePosition",
     {{Call::open_write, "D:\\BATCH\\OLD.BAT"},
      {Call::write, "new", 0, 3},
      {Call::write, "", 0, 0},
      {Call::close}},
     "D:\\BATCH\\OLD.BAT",
     "new"},
    {"OpenForWritingKeepsWhatIsNotOverwritten",
     {{Call::open_write, "D:\\BATCH\\OLD.BAT"}, {Call::write, "NEW", 0, 3}, {Call::close}},
     "D:\\BATCH\\OLD.BAT",
     "NEW contents"},
    {"SeekToEndGivesTheSize",
     {{Call::open_read, "D:\\BATCH\\OLD.BAT"},
      {Call::seek_end, {}, 0, 12},
      {Call::read, "", 0, 10},
      {Call::close}}},
    {"ReadOnAHandleOpenForWritingIsRefused",
     {{Call::open_write, "D:\\BATCH\\OLD.BAT"}, {Call::read, "", code::access_denied, 10}, {Call::close}}},
    {"WriteOnAHandleOpenForReadingIsRefused",
     {{Call::open_read, "D:\\BATCH\\OLD.BAT"}, {Call::write, "x", code::access_denied, 0}, {Call::close}},
     "D:\\BATCH\\OLD.BAT",
     "old contents"},
    {"ClosedHandleIsInvalid",
     {{Call::open_read, "C:\\BATFILES"},
      {Call::close},
      {Call::close, {}, code::invalid_handle},
      {Call::read, "", code::invalid_handle, 1},
      {Call::read_in_place, "", code::invalid_handle, 1},
      {Call::device_info, {}, code::invalid_handle}}},
    {"DiskFileIsMarkedWrittenAfterAWrite",
     {{Call::create, "D:\\BATCH\\NEW.BAT"},
      {Call::device_info, {}, 0, on_d},
      {Call::write, "x", 0, 1},
      {Call::device_info, {}, 0, 0x0003},
      {Call::close}}},
    {"RawModeIsOnlyForDevices",
     {{Call::open_read, "C:\\BATFILES"},
      {Call::set_raw, {}, code::invalid_function},
      {Call::close},
      {Call::open_write, "NUL"},
      {Call::set_raw},
      {Call::device_info, {}, 0, nul_info | 0x20},
      {Call::close}}},
    {"NulTakesEverythingAndGivesNothing",
     {{Call::open_read, "NUL"},
      {Call::read, "", 0, 10},
      {Call::close},
      {Call::open_write, "NUL"},
      {Call::write, "abc", 0, 3},
      {Call::close}}},
    {"AbsentPrinterIsNotReady",
     {{Call::open_write, "PRN"},
      {Call::write, "x", code::fail_on_critical_error, 0},
      {Call::extended_error, {}, 0, 0x15, {0, 2, 7, 4}},
      {Call::close}}},
    {"MissingFileIsExplained",
     {{Call::open_read, "D:\\BATCH\\NEW.BAT", code::file_not_found},
      {Call::extended_error, {}, 0, 2, {0, 8, 3, 2}}}},
    {"MissingDirectoryIsExplained",
     {{Call::create, "D:\\NODIR\\NEW.BAT", code::path_not_found}, {Call::extended_error, {}, 0, 3, {0, 8, 3, 2}}}},
    {"ReadOnlyFileIsExplained",
     {{Call::open_write, "D:\\BATCH\\RO.BAT", code::access_denied},
      {Call::extended_error, {}, 0, 5, {0, 3, 3, 2}}}},
    {"BadHandleIsExplained",
     {{Call::close, {}, code::invalid_handle}, {Call::extended_error, {}, 0, 6, {0, 7, 4, 1}}}},
    {"WriteOnAStandardHandleOpenForReadingIsRefused",
     {{Call::open_read, "NUL"}, {Call::write, "x", code::access_denied, 0}, {Call::close}}},
    {"ReadOnAStandardHandleOpenForWritingIsRefused",
     {{Call::open_write, "NUL"}, {Call::read, "", code::access_denied, 1}, {Call::close}}},
    {"ReadOrWriteOnAHandleNeverOpenIsInvalid",
     {{Call::read, "", code::invalid_handle, 1}, {Call::write, "x", code::invalid_handle, 0}}},
    {"OneWriteTakesAtMostFFFFhBytes",
     {{Call::create, "D:\\BATCH\\BIG.BAT"}, {Call::write, {}, 0, 0xFFFF, {}, 0x10000}, {Call::close}}},
    {"OneReadGivesAtMostFFFFhBytes",
     {{Call::create, "D:\\BATCH\\BIG.BAT"},
      {Call::write, {}, 0, 0xFFFF, {}, 0x10000},
      {Call::write, {}, 0, 2, {}, 2},
      {Call::close},
      {Call::open_read, "D:\\BATCH\\BIG.BAT"},
      {Call::read, {}, 0, 0x10000, {}, 0xFFFF},
      {Call::read, {}, 0, 0x10000, {}, 2},
      {Call::close}}},
    {"DiskFileWordHoldsTheDriveAndTheWrittenBit",
     {{Call::open_write, "C:\\BATFILES"},
      {Call::device_info, {}, 0, on_c},
      {Call::write, "ab", 0, 2},
      {Call::device_info, {}, 0, 0x0002},
      {Call::close}}},
    // DOS's direct console output writes through the BIOS teletype, which shows a tab as a glyph:
    // it takes one column, like any other byte shown.
    {"TabOnTheConsoleTakesOneColumn",
     {{Call::direct_output, "\ra\tb"}, {Call::console_column, {}, 0, 4}, {Call::direct_output, "\r\n"}}},
};

// A key in the BIOS keyboard buffer and what a read and a peek of this set of functions give
// for it: the key as given, or nothing when the set discards it and goes on to the next key.
struct KeyRow {
    std::string_view name;
    platform::KeyPress typed;
    platform::KeyService service = platform::KeyService::standard;
    std::optional<platform::KeyPress> given;
};

inline void PrintTo(const KeyRow& row, std::ostream* out) { *out << row.name; }

constexpr platform::KeyService standard = platform::KeyService::standard;
constexpr platform::KeyService enhanced = platform::KeyService::enhanced;

inline const KeyRow key_rows[] = {
    {"LetterStandard", {'a', 0x1E}, standard, platform::KeyPress{'a', 0x1E}},
    {"F1Standard", {0, 0x3B}, standard, platform::KeyPress{0, 0x3B}},
    {"GreyLeftStandard", {0xE0, 0x4B}, standard, platform::KeyPress{0, 0x4B}},
    {"GreyLeftEnhanced", {0xE0, 0x4B}, enhanced, platform::KeyPress{0xE0, 0x4B}},
    {"KeypadEnterStandard", {'\r', 0xE0}, standard, platform::KeyPress{'\r', 0x1C}},
    {"CtrlKeypadEnterStandard", {'\n', 0xE0}, standard, platform::KeyPress{'\n', 0x1C}},
    {"KeypadSlashStandard", {'/', 0xE0}, standard, platform::KeyPress{'/', 0x35}},
    {"KeypadSlashEnhanced", {'/', 0xE0}, enhanced, platform::KeyPress{'/', 0xE0}},
    {"F11Standard", {0, 0x85}, standard, std::nullopt},
    {"F11Enhanced", {0, 0x85}, enhanced, platform::KeyPress{0, 0x85}},
    {"CtrlGreyUpStandard", {0xE0, 0x8D}, standard, std::nullopt},
    {"AltF12Standard", {0, 0x8C}, standard, std::nullopt},
    {"CtrlPageUpStandard", {0, 0x84}, standard, platform::KeyPress{0, 0x84}},
    {"FilledInKeyStandard", {0xF0, 0x1A}, standard, std::nullopt},
    {"FilledInKeyEnhanced", {0xF0, 0x1A}, enhanced, platform::KeyPress{0xF0, 0x1A}},
    {"CodeE0TypedOnTheKeypadStandard", {0xE0, 0}, standard, platform::KeyPress{0xE0, 0}},
    {"CodeF0TypedOnTheKeypadStandard", {0xF0, 0}, standard, platform::KeyPress{0xF0, 0}},
};

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class DosAnswers : public testing::Test {
protected:
    void SetUp() override { set_up_machine(); }
    void TearDown() override {
        // A row that failed half-way may leave its handles open; most of them are not, and are
        // refused.
        for (platform::Handle handle = 5; handle < 20; ++handle) {
            (void)platform::dos_close(handle);
        }
        tear_down_machine();
    }

    // Runs one step on the handle of the last open and checks its answer.
    void run(const Step& step) {
        SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(step.call) << " \"" << step.text << '"');
        switch (step.call) {
            case Call::open_read:
            case Call::open_write:
            case Call::create: {
                const Request kind = step.call == Call::create       ? Request::create
                                     : step.call == Call::open_write ? Request::open_write
                                                                     : Request::open_read;
                const platform::DosOpenAnswer answer = request(kind, step.text);
                EXPECT_EQ(answer.status.error, step.error);
                handle_ = answer.handle;
                return;
            }
            case Call::read: {
                std::vector<std::uint8_t> buffer(step.number);
                const platform::DosCountAnswer answer = platform::dos_read(handle_, buffer);
                EXPECT_EQ(answer.status.error, step.error);
                if (step.length != 0) {
                    EXPECT_EQ(answer.count, step.length);
                } else {
                    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + answer.count), step.text);
                }
                return;
            }
            case Call::read_in_place: {
                std::vector<std::uint8_t> buffer(step.number);
                const platform::DosReadView answer = platform::dos_read_in_place(handle_, buffer);
                EXPECT_EQ(answer.status.error, step.error);
                EXPECT_EQ(std::string(answer.bytes.begin(), answer.bytes.end()), step.text);
                return;
            }
            case Call::write: {
                const std::string many(step.length, 'x');
                const platform::DosCountAnswer answer =
                    platform::dos_write(handle_, bytes_of(step.length != 0 ? many : step.text));
                EXPECT_EQ(answer.status.error, step.error);
                EXPECT_EQ(answer.count, step.number);
                return;
            }
            case Call::write_from_place: {
                const std::span<std::uint8_t> place = platform::dos_write_place(handle_, step.text.size());
                if (!place.empty()) {
                    EXPECT_GE(place.size(), step.text.size());
                }
                write_from(place, step);
                return;
            }
            case Call::write_on_in_place:
                write_from(room_, step);
                return;
            case Call::close:
                EXPECT_EQ(platform::dos_close(handle_).error, step.error);
                return;
            case Call::device_info: {
                const platform::DosDeviceInfoAnswer answer = platform::dos_get_device_info(handle_);
                EXPECT_EQ(answer.status.error, step.error);
                EXPECT_EQ(answer.info, step.number);
                return;
            }
            case Call::set_raw: {
                const std::uint16_t info = platform::dos_get_device_info(handle_).info;
                EXPECT_EQ(platform::dos_set_device_info(handle_, info | platform::device_bit::raw_mode).error,
                          step.error);
                return;
            }
            case Call::seek_end: {
                const platform::DosSeekAnswer answer = platform::dos_seek_to_end(handle_);
                EXPECT_EQ(answer.status.error, step.error);
                EXPECT_EQ(answer.position, step.number);
                return;
            }
            case Call::extended_error: {
                const platform::ExtendedError answer = platform::dos_extended_error();
                EXPECT_EQ(answer.code, step.number);
                EXPECT_EQ(answer.error_class, step.extended.error_class);
                EXPECT_EQ(answer.action, step.extended.action);
                EXPECT_EQ(answer.locus, step.extended.locus);
                return;
            }
            case Call::direct_output:
                for (const char byte : step.text) {
                    platform::dos_direct_output(static_cast<std::uint8_t>(byte));
                }
                return;
            case Call::console_column:
                EXPECT_EQ(platform::console_place().column, static_cast<int>(step.number));
                return;
        }
    }

    // Writes the step's text from the place when it has room for it, else from a buffer of its
    // own, and keeps the room left in the place after it.
    void write_from(std::span<std::uint8_t> place, const Step& step) {
        std::vector<std::uint8_t> own(step.text.begin(), step.text.end());
        std::span<const std::uint8_t> bytes = own;
        const bool in_place = !place.empty() && place.size() >= step.text.size();
        if (in_place) {
            std::copy(step.text.begin(), step.text.end(), place.begin());
            bytes = place.first(step.text.size());
        }
        const platform::DosCountAnswer answer = platform::dos_write(handle_, bytes);
        EXPECT_EQ(answer.status.error, step.error);
        EXPECT_EQ(answer.count, step.number);
        room_ = in_place ? place.subspan(step.text.size()) : std::span<std::uint8_t>{};
    }

    platform::Handle handle_ = 99;  // no handle yet: every handle call is refused
    // The room left in the place of the last write from one, after its bytes.
    std::span<std::uint8_t> room_;
};

class DosPathAnswers : public DosAnswers, public testing::WithParamInterface<PathRow> {};

TEST_P(DosPathAnswers, AnswerAsDos) {
    const PathRow& row = GetParam();
    const platform::DosOpenAnswer answer = request(row.request, row.path);
    ASSERT_EQ(answer.status.error, row.error) << '"' << row.path << '"';
    if (row.error == 0) {
        EXPECT_EQ(platform::dos_get_device_info(answer.handle).info, row.device_info) << '"' << row.path << '"';
        EXPECT_TRUE(platform::dos_close(answer.handle).ok());
    }
}

class DosRunAnswers : public DosAnswers, public testing::WithParamInterface<RunRow> {};

TEST_P(DosRunAnswers, AnswerAsDos) {
    const RunRow& row = GetParam();
    for (const Step& step : row.steps) {
        run(step);
    }
    if (!row.file.empty()) {
        EXPECT_EQ(stored_bytes(row.file), row.bytes);
    }
}

class DosKeyAnswers : public DosAnswers, public testing::WithParamInterface<KeyRow> {};

TEST_P(DosKeyAnswers, AnswerAsTheBios) {
    const KeyRow& row = GetParam();
    const platform::KeyPress next{'x', 0x2D};
    type_key(row.typed);
    type_key(next);
    EXPECT_EQ(platform::peek_key(row.service), row.given.value_or(next));
    EXPECT_EQ(platform::read_key(row.service), row.given.value_or(next));
    if (row.given) {
        EXPECT_EQ(platform::read_key(row.service), next);
    }
}

// Puts the tables into a test program under the machine's name.
#define INSTANTIATE_DOS_ANSWERS(machine)                                                         \
    INSTANTIATE_TEST_SUITE_P(machine, DosPathAnswers, testing::ValuesIn(dos_answers::path_rows), \
                             [](const testing::TestParamInfo<dos_answers::PathRow>& info) {      \
                                 return test_support::row_name(info.index, info.param.path);     \
                             });                                                                 \
    INSTANTIATE_TEST_SUITE_P(machine, DosRunAnswers, testing::ValuesIn(dos_answers::run_rows),   \
                             [](const testing::TestParamInfo<dos_answers::RunRow>& info) {       \
                                 return std::string(info.param.name);                            \
                             });                                                                 \
    INSTANTIATE_TEST_SUITE_P(machine, DosKeyAnswers, testing::ValuesIn(dos_answers::key_rows),   \
                             [](const testing::TestParamInfo<dos_answers::KeyRow>& info) {       \
                                 return std::string(info.param.name);                            \
                             })

}  // namespace dos_answers
