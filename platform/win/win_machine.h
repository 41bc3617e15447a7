// The Windows machine: the DOS and PC BIOS services of platform/include on Win32, as one object
// with a member per family. This header is its map: the records of each family, then the
// functions each family offers the others. The process entry builds the machine at its first
// call (read_host_option) and takes it down at its last (write_host_note or answer_host_option),
// so that it lives inside main; the tests build and take it down around each case.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "bell_runs.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos_answers.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/failure_note.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace platform::win {

// ---- Files: the handle table and what DOS remembers of the last failure.

enum class HandleKind : std::uint8_t {
    closed,
    disk,           // a file opened by its DOS path
    standard,       // handles 0, 1 and 2 as the process found them
    console,        // CON opened by name
    null_device,    // NUL
    absent_device,  // a DOS device that this machine lacks (AUX, PRN, COMn, LPTn, CLOCK$)
};

// Which file a disk handle refers to, whatever name it was opened by.
struct FileIdentity {
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct OpenFile {
    OpenFile() = default;
    OpenFile(HandleKind kind, HANDLE handle, OpenAccess access, DosDevice device = DosDevice::none)
        : kind(kind), handle(handle), access(access), device(device) {}

    HandleKind kind = HandleKind::closed;
    HANDLE handle = INVALID_HANDLE_VALUE;  // owned for disk files only
    OpenAccess access = OpenAccess::read;
    std::uint8_t drive = 2;  // 0 = A
    bool written = false;
    bool raw = false;
    DosDevice device = DosDevice::none;
    FileIdentity identity;
    std::wstring path;  // the Windows path of a disk file
};

constexpr std::size_t handle_limit = 20;

// Where the last DOS path the program named lies on Windows, and what Windows said of it: what
// the note names after a failure report.
struct PathTrace {
    std::string windows_path;    // UTF-8
    std::string drive_variable;  // "DOS_DRIVE_D=C:\\out", or empty for the system's own drive
    DWORD system_error = 0;
};

struct WinFiles {
    std::array<OpenFile, handle_limit> handles;
    ExtendedError last_failure;
    bool critical_handler = false;
    PathTrace trace;
};

// ---- Console: DOS's direct console output and standard output.

struct WinConsole {
    HANDLE output = INVALID_HANDLE_VALUE;  // standard output
    bool output_is_console = false;
    std::string pending;        // bytes not yet written to a redirected standard output
    std::wstring pending_text;  // text not yet written to the console
    int column = 1;
    bool break_checking = false;
    ULONGLONG busy_last = 0;  // when release_time_slice last ran, in milliseconds
    ULONGLONG busy_due = 0;   // the paced time the busy loop has reached
    UINT saved_output_code_page = 0;
};

// ---- Video: the console's visible window as the text screen.

struct WinVideo {
    bool active = false;
    HANDLE output = INVALID_HANDLE_VALUE;       // the screen buffer the screen is shown in
    bool owns_output = false;                   // a buffer of the screen's own, made active
    HANDLE user_output = INVALID_HANDLE_VALUE;  // the user's screen buffer, active again at the end
    VideoState state;
    std::vector<std::uint8_t> memory;
    std::vector<std::uint8_t> shown;  // what the console shows; empty while unknown
    CursorPlace cursor;
    CursorPlace shown_cursor{-1, -1};
    CursorShape shape;
    CursorShape shown_shape{0xFF, 0xFF};
    int bells = 0;
    COORD visible{80, 25};  // the size of the console window the screen is shown in
    int repaints_after_resize = 0;
    bool ever_resized = false;
};

// ---- Keyboard: the console's key events as the BIOS keyboard buffer.

struct WinKeyboard {
    bool opened = false;
    HANDLE input = INVALID_HANDLE_VALUE;  // the console input, owned when opened as CONIN$
    bool owns_input = false;
    DWORD saved_mode = 0;
    bool mode_saved = false;
    std::deque<KeyPress> buffer;
    int empty_peeks = 0;
    BellRun bells;  // the bells of dropped and refused keys
};

// ---- Note: what the program said about a failure, for the lines on standard error.

struct WinNote {
    std::string program_name;  // begins each line; empty until the process entry names it
    std::vector<std::string> ignored_arguments;
    std::size_t written = 0;  // bytes of the note's text written so far
    bool failed = false;
    std::string message;
    FailureWords words;
    PathTrace trace;
    int screen_columns = 0;
    int screen_rows = 0;
    bool bare_line_feeds = false;
    std::string bare_line_feeds_path;
};

struct Machine {
    WinFiles files;
    WinConsole console;
    WinVideo video;
    WinKeyboard keyboard;
    WinNote note;
};

// The machine of this run; built at the first call when nobody built it.
Machine& machine();
void build_machine();
// Puts the console back (screen, cursor, modes), writes out what waits, closes the files.
void take_down_machine();

// Files (win_files.cpp, win_paths.cpp).
void set_up_standard_handles(WinFiles& files);
void close_all_files(WinFiles& files);
DosStatus answer_dos_error(std::uint16_t error, std::uint16_t extended);
inline DosStatus answer_dos_error(std::uint16_t error) { return answer_dos_error(error, error); }
// A critical error that a driver reported: error 83 under the program's handler, 5 without it.
DosStatus answer_critical(std::uint8_t code, bool character_device);
DosStatus answer_not_ready();
// Whether a standard handle is the console (a character device the console answers for).
bool is_console_handle(HANDLE handle);

// Text (win_text.cpp).
wchar_t cp437_glyph(std::uint8_t code);
std::optional<std::uint8_t> cp437_code(wchar_t character);
std::wstring wide_of_utf8(std::string_view text);
std::string utf8_of_wide(std::wstring_view text);
// Outside text (a name, a variable, an argument) as the console shows it, through the one
// escaping function of platform/shared.
std::string shown(std::string_view text);

// Console (win_console.cpp).
void flush_console_output();
void write_console_bytes(std::span<const std::uint8_t> bytes);
void end_console();

// Video (win_video.cpp).
void present_screen();
void end_screen();
void sound_bell();
bool screen_active();
// The console cells that show a screen of columns by rows (video memory: character, attribute)
// in a window of the visible size: the cells that fit, the rest cut off, and the part of a larger
// window outside the screen blank in the background of the screen's last cell.
std::vector<CHAR_INFO> fit_screen_cells(std::span<const std::uint8_t> memory, int columns, int rows,
                                        COORD visible);
void teletype_on_screen(std::uint8_t byte);
ConsolePlace screen_place();

// Note (win_note.cpp): writes what the note holds beyond what was written of it already.
void write_rest_of_note(std::string_view program_name);

// Keyboard (win_keyboard.cpp).
WinKeyboard& open_keyboard();
void discard_typed_keys();
KeyPress wait_for_key();
void end_keyboard();
// The console's control handler: Ctrl+Break becomes the BIOS's break key; closing the console
// asks the program to end.
void install_control_handler();
void check_termination_request();
void push_typed_key(KeyPress key);
// Whether the bell of a key that the program refuses now (the line editor's beep) belongs to a
// run of keys refused or dropped while further typed keys kept waiting, whose first bell has
// sounded: a flood beeps once a run. Counts the bell into the run.
bool bell_joins_run_of_refused_keys();

}  // namespace platform::win
