// The Windows machine's display: BIOS video services over video memory of the console window's
// size, shown in a console screen buffer of its own whenever the program is about to wait. The
// user's own screen buffer stays untouched and comes back at the end, as the user had it. A
// console window resized meanwhile shows what fits of the screen, whose size stays.
#include <algorithm>
#include <optional>

#include "platform/video.h"
#include "text_cells.h"
#include "win_machine.h"

namespace platform::win {
namespace {

constexpr CursorShape start_shape{6, 7};
constexpr int largest_screen_side = 1000;
// A resize is answered by whole repaints at the next few updates, as the console may still be
// settling its new size at the first.
constexpr int repaints_after_resize = 3;

WinVideo& video() { return machine().video; }

TextCells cells() {
    WinVideo& state = video();
    return TextCells{state.memory, state.state.columns, state.state.rows};
}

// The console the screen is shown on: standard output when it is the console, else the console
// of the process, else none (the screen is then one nobody sees).
HANDLE user_console_output() {
    const WinConsole& console = machine().console;
    if (console.output_is_console) {
        return console.output;
    }
    const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    return output;
}

// A screen buffer of the window's size, made the active one; the user's stays as it is.
HANDLE open_own_buffer(COORD size) {
    const HANDLE buffer =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer == INVALID_HANDLE_VALUE) {
        return buffer;
    }
    (void)SetConsoleScreenBufferSize(buffer, size);
    const SMALL_RECT window{0, 0, static_cast<SHORT>(size.X - 1), static_cast<SHORT>(size.Y - 1)};
    (void)SetConsoleWindowInfo(buffer, TRUE, &window);
    if (SetConsoleActiveScreenBuffer(buffer) == 0) {
        CloseHandle(buffer);
        return INVALID_HANDLE_VALUE;
    }
    return buffer;
}

// The size of the console window that shows the buffer; none when the console does not answer.
std::optional<COORD> window_size(HANDLE output) {
    CONSOLE_SCREEN_BUFFER_INFO information{};
    if (output == INVALID_HANDLE_VALUE || GetConsoleScreenBufferInfo(output, &information) == 0) {
        return std::nullopt;
    }
    return COORD{static_cast<SHORT>(std::clamp(information.srWindow.Right - information.srWindow.Left + 1, 1,
                                               largest_screen_side)),
                 static_cast<SHORT>(std::clamp(information.srWindow.Bottom - information.srWindow.Top + 1, 1,
                                               largest_screen_side))};
}

// The screen takes the console over at the first video service: its size is the console
// window's at that moment and stays so; a resized window shows what fits.
WinVideo& active_video() {
    WinVideo& state = video();
    if (state.active) {
        return state;
    }
    state.active = true;
    // What the console printed so far goes out first; from now on it lands on the screen.
    flush_console_output();
    const HANDLE user = user_console_output();
    CONSOLE_SCREEN_BUFFER_INFO information{};
    int columns = 80;
    int rows = 25;
    if (user != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(user, &information) != 0) {
        columns = std::clamp(information.srWindow.Right - information.srWindow.Left + 1, 1, largest_screen_side);
        rows = std::clamp(information.srWindow.Bottom - information.srWindow.Top + 1, 2, largest_screen_side);
        const HANDLE own = open_own_buffer(COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)});
        state.owns_output = own != INVALID_HANDLE_VALUE;
        state.output = state.owns_output ? own : user;
        state.user_output = user;
        state.visible = COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
    }
    state.state =
        VideoState{static_cast<std::uint8_t>(columns == 40 ? 1 : 3), true, columns, rows, 0, DisplayKind::vga};
    state.memory = blank_cells(columns, rows);
    state.shape = start_shape;
    return state;
}

WinVideo& changing_video() { return active_video(); }

CONSOLE_CURSOR_INFO cursor_info(CursorShape shape) {
    if ((shape.start & hidden_cursor_start) != 0) {
        return CONSOLE_CURSOR_INFO{25, FALSE};
    }
    // The scan lines of an 8-line cell as the part of the cell the console's cursor fills.
    const int lines = std::clamp(static_cast<int>(shape.end) - static_cast<int>(shape.start) + 1, 1, 8);
    return CONSOLE_CURSOR_INFO{static_cast<DWORD>(std::max(lines * 100 / 8, 1)), TRUE};
}

void write_cells(WinVideo& state) {
    const std::vector<CHAR_INFO> picture =
        fit_screen_cells(state.memory, state.state.columns, state.state.rows, state.visible);
    // The buffer of the screen's own shows from its origin; the user's, from where its window is.
    COORD origin{0, 0};
    CONSOLE_SCREEN_BUFFER_INFO information{};
    if (!state.owns_output && GetConsoleScreenBufferInfo(state.output, &information) != 0) {
        origin = COORD{information.srWindow.Left, information.srWindow.Top};
    }
    SMALL_RECT region{origin.X, origin.Y, static_cast<SHORT>(origin.X + state.visible.X - 1),
                      static_cast<SHORT>(origin.Y + state.visible.Y - 1)};
    (void)WriteConsoleOutputW(state.output, picture.data(), state.visible, COORD{0, 0}, &region);
    state.shown = state.memory;
}

// Follows the console window's size: a buffer of the screen's own is made the window's size
// again, so that nothing scrolls, and the picture is drawn whole at the next few updates.
void follow_window_size(WinVideo& state) {
    const std::optional<COORD> size = window_size(state.output);
    if (size && (size->X != state.visible.X || size->Y != state.visible.Y)) {
        if (state.owns_output) {
            (void)SetConsoleScreenBufferSize(state.output, *size);
            const SMALL_RECT window{0, 0, static_cast<SHORT>(size->X - 1), static_cast<SHORT>(size->Y - 1)};
            (void)SetConsoleWindowInfo(state.output, TRUE, &window);
        }
        state.visible = *size;
        state.repaints_after_resize = repaints_after_resize;
        state.ever_resized = true;
    }
    if (state.repaints_after_resize > 0) {
        --state.repaints_after_resize;
        state.shown.clear();
        state.shown_cursor = CursorPlace{-1, -1};
    }
}

}  // namespace

std::vector<CHAR_INFO> fit_screen_cells(std::span<const std::uint8_t> memory, int columns, int rows,
                                        COORD visible) {
    const int width = std::max<int>(visible.X, 1);
    const int height = std::max<int>(visible.Y, 1);
    // The part of a larger window outside the screen is blank in the background of the screen's
    // last cell.
    const WORD outside = static_cast<WORD>(memory.empty() ? 0x07 : memory.back() & 0xF0);
    std::vector<CHAR_INFO> picture(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            CHAR_INFO& shown = picture[static_cast<std::size_t>(row) * width + column];
            const std::size_t cell = static_cast<std::size_t>(row) * columns + column;
            if (row >= rows || column >= columns || 2 * cell + 1 >= memory.size()) {
                shown.Char.UnicodeChar = L' ';
                shown.Attributes = outside;
                continue;
            }
            shown.Char.UnicodeChar = cp437_glyph(memory[2 * cell]);
            // The PC's attribute is the console's: foreground in the low four bits, background in
            // the high four, whose top bit, the PC's blink, shows as a bright background.
            shown.Attributes = memory[2 * cell + 1];
        }
    }
    return picture;
}

bool screen_active() { return video().active; }

void teletype_on_screen(std::uint8_t byte) {
    WinVideo& state = active_video();
    if (teletype_cells(cells(), state.cursor, byte)) {
        ++state.bells;
    }
}

ConsolePlace screen_place() {
    const WinVideo& state = video();
    return {state.cursor.column + 1, state.state.columns};
}

void sound_bell() {
    WinVideo& state = video();
    if (state.active) {
        ++state.bells;
        return;
    }
    const HANDLE output = machine().console.output;
    DWORD written = 0;
    (void)WriteConsoleW(output, L"\a", 1, &written, nullptr);
}

void present_screen() {
    WinVideo& state = video();
    if (!state.active || state.output == INVALID_HANDLE_VALUE) {
        return;
    }
    follow_window_size(state);
    if (state.shown != state.memory) {
        write_cells(state);
    }
    if (state.cursor.row != state.shown_cursor.row || state.cursor.column != state.shown_cursor.column) {
        const int columns = std::min<int>(state.state.columns, state.visible.X);
        const int rows = std::min<int>(state.state.rows, state.visible.Y);
        const COORD place{static_cast<SHORT>(std::clamp(state.cursor.column, 0, columns - 1)),
                          static_cast<SHORT>(std::clamp(state.cursor.row, 0, rows - 1))};
        (void)SetConsoleCursorPosition(state.output, place);
        state.shown_cursor = state.cursor;
    }
    if (state.shape.start != state.shown_shape.start || state.shape.end != state.shown_shape.end) {
        const CONSOLE_CURSOR_INFO info = cursor_info(state.shape);
        (void)SetConsoleCursorInfo(state.output, &info);
        state.shown_shape = state.shape;
    }
    for (; state.bells > 0; --state.bells) {
        DWORD written = 0;
        (void)WriteConsoleW(state.output, L"\a", 1, &written, nullptr);
    }
}

// The user's screen buffer comes back as it was, its cursor and colours untouched.
void end_screen() {
    WinVideo& state = video();
    if (!state.active) {
        return;
    }
    if (state.ever_resized) {
        state.repaints_after_resize = std::max(state.repaints_after_resize, 1);
    }
    present_screen();
    if (state.owns_output) {
        (void)SetConsoleActiveScreenBuffer(state.user_output);
        CloseHandle(state.output);
    }
    if (state.user_output != machine().console.output && state.user_output != INVALID_HANDLE_VALUE) {
        CloseHandle(state.user_output);
    }
    state = WinVideo{};
}

}  // namespace platform::win

namespace platform {

using win::active_video;
using win::changing_video;

VideoState video_state() { return active_video().state; }

// The console has one text mode, of its own size: a mode set only clears the screen.
void set_video_mode(std::uint8_t mode) {
    win::WinVideo& state = changing_video();
    state.state.mode = mode;
    state.memory = blank_cells(state.state.columns, state.state.rows);
    state.cursor = {};
    state.shape = win::start_shape;
}

CursorPlace get_cursor_place() { return active_video().cursor; }

void set_cursor_place(CursorPlace place) { changing_video().cursor = place; }

CursorShape get_cursor_shape() { return active_video().shape; }

void set_cursor_shape(CursorShape shape) { changing_video().shape = shape; }

void scroll_window_up(int top, int left, int bottom, int right, int lines, std::uint8_t attribute) {
    changing_video();
    scroll_cells_up(win::cells(), top, left, bottom, right, lines, attribute);
}

void write_char_and_attribute(std::uint8_t character, std::uint8_t attribute, int count) {
    win::WinVideo& state = changing_video();
    fill_cells(win::cells(), state.cursor, character, attribute, count);
}

// A console has no border; the colour is kept for the asking only.
void set_border_colour(std::uint8_t) { active_video(); }

std::span<std::uint8_t> text_memory() { return changing_video().memory; }

// The console is never a CGA, so nobody waits for its retrace; answer "in retrace".
std::uint8_t read_cga_status() { return 0x09; }

}  // namespace platform
