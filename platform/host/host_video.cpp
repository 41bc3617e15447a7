// The host machine's display: BIOS video services over video memory of the terminal's size, shown
// on the terminal by the renderer whenever the program is about to wait.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "text_cells.h"
#include "host_file_state.h"
#include "host_console.h"
#include "platform/video.h"
#include "host_terminal.h"
#include "host_video.h"
#include "host_terminal_renderer.h"
#include "host_terminal_terminfo.h"

namespace platform::host {

namespace {

constexpr CursorShape start_shape{6, 7};

struct HostScreen {
    bool active = false;
    VideoState state;
    std::vector<std::uint8_t> memory;
    CursorPlace cursor;
    CursorShape shape = start_shape;
    std::uint8_t border = 0;
    int bells = 0;
    bool changed = true;         // the memory or the cursor may differ from the shown picture
    bool scrolled_away = false;  // the terminal's earlier content went up into its history
    // A terminal may still move its lines about (pulling them back from its history when it grows)
    // after the resize signal has come, so a resize is answered by whole repaints at the next few
    // updates and, if the terminal was ever resized, once more at the end.
    int repaints_after_resize = 0;
    bool ever_resized = false;
    ScreenPicture shown;  // what the terminal shows; 0 columns while unknown
};

HostScreen screen;

TextCells cells() { return TextCells{screen.memory, screen.state.columns, screen.state.rows}; }

void write_console_byte(std::uint8_t byte) {
    if (teletype_cells(cells(), screen.cursor, byte)) {
        ++screen.bells;
    }
    screen.changed = true;
}

ConsolePlace console_place_on_screen() { return {screen.cursor.column + 1, screen.state.columns}; }

// The screen takes the terminal over at the first video service: its size is the terminal's at
// that moment and stays so; a resized terminal shows what fits.
HostScreen& active_screen() {
    if (screen.active) {
        return screen;
    }
    screen.active = true;
    const TerminalSize size = terminal_size();
    const int columns = size.columns > 0 ? std::clamp(size.columns, 1, largest_screen_side) : 80;
    const int rows = size.rows > 0 ? std::clamp(size.rows, 2, largest_screen_side) : 25;
    screen.state =
        VideoState{static_cast<std::uint8_t>(columns == 40 ? 1 : 3), true, columns, rows, 0, DisplayKind::vga};
    screen.memory = blank_cells(columns, rows);
    if (terminal_capabilities() != nullptr) {
        set_input_mode(InputMode::raw);
        if (terminal_is_standard_output()) {
            // What the console printed so far goes out first; from now on it lands on the screen.
            flush_console_output();
            set_direct_output_route(DirectOutputRoute{write_console_byte, console_place_on_screen});
        } else {
            set_refusal_route(DirectOutputRoute{write_console_byte, console_place_on_screen});
        }
    }
    return screen;
}

HostScreen& changing_screen() {
    HostScreen& host = active_screen();
    host.changed = true;
    return host;
}

CursorLook cursor_look(CursorShape shape) {
    if ((shape.start & hidden_cursor_start) != 0) {
        return CursorLook::hidden;
    }
    if (shape.start == start_shape.start && shape.end == start_shape.end) {
        return CursorLook::usual;
    }
    return shape.end - shape.start >= 2 ? CursorLook::block : CursorLook::underline;
}

}  // namespace

void present() {
    if (!screen.active) {
        return;
    }
    const TerminalCapabilities* capabilities = terminal_capabilities();
    if (capabilities == nullptr) {
        screen.bells = 0;
        return;
    }
    if (take_resize_notice()) {
        screen.repaints_after_resize = 3;
        screen.ever_resized = true;
    }
    if (screen.repaints_after_resize > 0) {
        --screen.repaints_after_resize;
        forget_shown_picture();
    }
    if (!screen.changed && screen.shown.columns != 0 && screen.bells == 0) {
        return;
    }
    // Cells written again with what they held (the blanker's clock within one second) change
    // nothing that shows; one comparison spares the renderer's cell-by-cell pass on every poll.
    if (screen.bells == 0 && screen.shown.columns == screen.state.columns &&
        screen.shown.rows == screen.state.rows && screen.shown.cursor.row == screen.cursor.row &&
        screen.shown.cursor.column == screen.cursor.column &&
        screen.shown.cursor_look == cursor_look(screen.shape) && screen.shown.cells == screen.memory) {
        screen.changed = false;
        return;
    }
    const TerminalSize visible = terminal_size();
    ScreenPicture wanted{screen.state.columns,
                         screen.state.rows,
                         screen.memory,
                         screen.cursor,
                         cursor_look(screen.shape),
                         false,
                         {},
                         {}};
    std::string bytes;
    if (!screen.scrolled_away) {
        bytes = scroll_away(*capabilities, visible);
        screen.scrolled_away = true;
    }
    bytes += render_picture(screen.shown, wanted, *capabilities, visible, screen.bells);
    send_to_terminal(bytes);
    screen.shown = std::move(wanted);
    screen.bells = 0;
    screen.changed = false;
}

void sound_bell() {
    if (screen.active) {
        ++screen.bells;
        return;
    }
    if (const TerminalCapabilities* capabilities = terminal_capabilities(); capabilities != nullptr) {
        send_to_terminal(terminfo_padded(capabilities->bell));
    }
}

// Hands the terminal back as the end does: colours reset, the cursor shown in its usual form
// and shape where the display's cursor stands. What the terminal shows is unknown afterwards.
void hand_screen_back() {
    const TerminalCapabilities* capabilities = terminal_capabilities();
    if (capabilities != nullptr) {
        send_to_terminal(hand_back(screen.shown, *capabilities, screen.cursor, terminal_size()));
    }
    screen.shown = ScreenPicture{};
}

void end_screen() {
    if (!screen.active) {
        return;
    }
    if (screen.ever_resized) {
        forget_shown_picture();
    }
    present();
    set_direct_output_route(DirectOutputRoute{});
    set_refusal_route(DirectOutputRoute{});
    hand_screen_back();
}

void suspend_screen() {
    if (!screen.active) {
        return;
    }
    present();
    hand_screen_back();
}

// The terminal's content becomes unknown, so the next update clears it and draws it whole; the
// cursor shape that was set stays known, so that it is still reset.
void forget_shown_picture() {
    const bool shape_set = screen.shown.cursor_shape_set;
    screen.shown = ScreenPicture{};
    screen.shown.cursor_shape_set = shape_set;
    screen.changed = true;
}

bool screen_repaint_pending() { return screen.active && screen.repaints_after_resize > 0; }

}  // namespace platform::host

namespace platform {

using host::active_screen;
using host::changing_screen;

VideoState video_state() {
    host::settle_previous_call();
    return active_screen().state;
}

// The terminal has one text mode, of its own size: a mode set only clears the screen.
void set_video_mode(std::uint8_t mode) {
    host::settle_previous_call();
    host::HostScreen& screen = changing_screen();
    screen.state.mode = mode;
    screen.memory = blank_cells(screen.state.columns, screen.state.rows);
    screen.cursor = {};
    screen.shape = host::start_shape;
}

CursorPlace get_cursor_place() {
    host::settle_previous_call();
    return active_screen().cursor;
}

void set_cursor_place(CursorPlace place) {
    host::settle_previous_call();
    changing_screen().cursor = place;
}

CursorShape get_cursor_shape() {
    host::settle_previous_call();
    return active_screen().shape;
}

void set_cursor_shape(CursorShape shape) {
    host::settle_previous_call();
    changing_screen().shape = shape;
}

void scroll_window_up(int top, int left, int bottom, int right, int lines, std::uint8_t attribute) {
    host::settle_previous_call();
    changing_screen();
    scroll_cells_up(host::cells(), top, left, bottom, right, lines, attribute);
}

void write_char_and_attribute(std::uint8_t character, std::uint8_t attribute, int count) {
    host::settle_previous_call();
    host::HostScreen& screen = changing_screen();
    fill_cells(host::cells(), screen.cursor, character, attribute, count);
}

// A terminal has no border; the colour is kept for the asking only.
void set_border_colour(std::uint8_t colour) {
    host::settle_previous_call();
    active_screen().border = colour;
}

// The caller may store anything into the cells it is handed.
std::span<std::uint8_t> text_memory() {
    host::settle_previous_call();
    return changing_screen().memory;
}

// The host's display is never a CGA, so nobody waits for its retrace; answer "in retrace".
std::uint8_t read_cga_status() {
    host::settle_previous_call();
    return 0x09;
}

}  // namespace platform
