// The Windows machine's DOS console and process services (console.h) and the time of day
// (clock.h): direct console output onto the console or a redirected standard output, the busy
// loop's pacing, the program's memory.
#include "platform/clock.h"
#include "platform/console.h"
#include "text_cells.h"
#include "win_machine.h"

namespace platform::win {
namespace {

constexpr int redirected_width = 80;

// The blanker's start-up pause on a console: a busy loop that gives up its time slice on each
// pass is paced so that a pause of 12,500 passes lasts about two seconds, as long as one display
// cycle. A pass this long after the last one starts a new loop.
constexpr ULONGLONG busy_pass_microseconds = 160;
constexpr ULONGLONG busy_slice_microseconds = 8000;
constexpr ULONGLONG busy_loop_gap_microseconds = 100000;

ULONGLONG microseconds_now() {
    LARGE_INTEGER count{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<ULONGLONG>(count.QuadPart) / static_cast<ULONGLONG>(frequency.QuadPart) * 1000000 +
           static_cast<ULONGLONG>(count.QuadPart) % static_cast<ULONGLONG>(frequency.QuadPart) * 1000000 /
               static_cast<ULONGLONG>(frequency.QuadPart);
}

int console_width(HANDLE output) {
    CONSOLE_SCREEN_BUFFER_INFO information{};
    if (GetConsoleScreenBufferInfo(output, &information) == 0) {
        return redirected_width;
    }
    return information.srWindow.Right - information.srWindow.Left + 1;
}

// One byte of the console stream: on the screen when the blanker shows one, else as text of the
// console (CR, LF, BS and BEL act, every other byte shows its glyph), else to the redirected file
// or pipe as it is.
void put_console_byte(WinConsole& console, std::uint8_t byte) {
    if (console.output_is_console && screen_active()) {
        teletype_on_screen(byte);
        return;
    }
    if (console.output_is_console) {
        const bool acts = byte == '\r' || byte == '\n' || byte == '\b' || byte == '\a';
        console.pending_text += acts ? static_cast<wchar_t>(byte) : cp437_glyph(byte);
        console.column = teletype_column(console.column, console_width(console.output), byte);
        return;
    }
    console.pending += static_cast<char>(byte);
    console.column = byte == '\r' || byte == '\n' ? 1 : console.column + 1;
}

}  // namespace

void flush_console_output() {
    WinConsole& console = machine().console;
    if (!console.pending_text.empty()) {
        DWORD written = 0;
        (void)WriteConsoleW(console.output, console.pending_text.data(),
                            static_cast<DWORD>(console.pending_text.size()), &written, nullptr);
        console.pending_text.clear();
    }
    std::string_view bytes = console.pending;
    while (!bytes.empty()) {
        DWORD written = 0;
        if (WriteFile(console.output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) == 0 ||
            written == 0) {
            break;  // a closed pipe or a full disk: the output is dropped, as DOS's function 06h drops it
        }
        bytes.remove_prefix(written);
    }
    console.pending.clear();
}

void write_console_bytes(std::span<const std::uint8_t> bytes) {
    WinConsole& console = machine().console;
    for (const std::uint8_t byte : bytes) {
        put_console_byte(console, byte);
    }
}

void end_console() { flush_console_output(); }

}  // namespace platform::win

namespace platform {

void dos_direct_output(std::uint8_t byte) {
    constexpr std::uint8_t bell = 7;
    if (byte == bell && win::bell_joins_run_of_refused_keys()) {
        return;
    }
    win::WinConsole& console = win::machine().console;
    if (console.column == 1 && console.pending.empty() && console.pending_text.empty() &&
        console.output_is_console && !win::screen_active()) {
        // The console's own cursor tells where a line begins.
        CONSOLE_SCREEN_BUFFER_INFO information{};
        if (GetConsoleScreenBufferInfo(console.output, &information) != 0) {
            console.column = information.dwCursorPosition.X + 1;
        }
    }
    win::put_console_byte(console, byte);
}

void dos_discard_type_ahead() {
    win::check_termination_request();
    win::flush_console_output();
    win::discard_typed_keys();
}

std::uint8_t dos_discard_and_read_key() {
    win::check_termination_request();
    win::flush_console_output();
    win::present_screen();
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (!win::is_console_handle(input)) {
        std::uint8_t byte = 0;
        DWORD read = 0;
        return ReadFile(input, &byte, 1, &read, nullptr) != 0 && read == 1 ? byte : 0;
    }
    win::discard_typed_keys();
    return win::wait_for_key().character;
}

void release_time_slice() {
    win::check_termination_request();
    if (!win::is_console_handle(GetStdHandle(STD_INPUT_HANDLE))) {
        return;
    }
    win::WinConsole& console = win::machine().console;
    const ULONGLONG now = win::microseconds_now();
    if (console.busy_last == 0 || now - console.busy_last > win::busy_loop_gap_microseconds) {
        // A new busy loop: what the program drew before it shows while it runs.
        console.busy_due = now;
        win::present_screen();
    }
    console.busy_due += win::busy_pass_microseconds;
    console.busy_last = now;
    if (console.busy_due > now && console.busy_due - now >= win::busy_slice_microseconds) {
        Sleep(static_cast<DWORD>((console.busy_due - now) / 1000));
        console.busy_last = win::microseconds_now();
    }
}

bool dos_get_break_checking() { return win::machine().console.break_checking; }

// The console's Ctrl+C is read as a key (processed input is off while the keyboard is open), so
// that the setting changes nothing else.
void dos_set_break_checking(bool on) { win::machine().console.break_checking = on; }

ConsolePlace console_place() {
    win::WinConsole& console = win::machine().console;
    if (console.output_is_console && win::screen_active()) {
        return win::screen_place();
    }
    if (console.output_is_console) {
        return {console.column, win::console_width(console.output)};
    }
    return {console.column, win::redirected_width};
}

// What DOS 3.30 leaves free in 640 KiB beside itself and the command interpreter.
std::size_t dos_free_memory_bytes() { return 560 * 1024; }

// Windows gives a console program a stack of its own size at its start, or does not start it.
bool startup_room_available() { return true; }

// The paragraph of the program's code in this run's address space, which address-space
// randomisation changes from run to run.
std::uint16_t code_load_segment() {
    const auto address = reinterpret_cast<std::uintptr_t>(&code_load_segment);
    return static_cast<std::uint16_t>((address >> 4) & 0xFFFF);
}

TimeOfDay dos_time_of_day() {
    win::check_termination_request();
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return TimeOfDay{
        .hours = static_cast<std::uint8_t>(now.wHour),
        .minutes = static_cast<std::uint8_t>(now.wMinute),
        .seconds = static_cast<std::uint8_t>(now.wSecond > 59 ? 59 : now.wSecond),
        .hundredths = static_cast<std::uint8_t>(now.wMilliseconds / 10),
    };
}

}  // namespace platform
