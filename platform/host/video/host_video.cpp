// The host machine's display: BIOS video services over video memory of the terminal's size, shown
// on the terminal by the renderer whenever the program is about to wait.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "text_cells.h"
#include "files/host_file_state.h"
#include "console/host_console_output.h"
#include "platform/video.h"
#include "terminal/host_terminal.h"
#include "video/host_video.h"
#include "terminal/host_terminal_renderer.h"
#include "terminal/host_terminal_terminfo.h"

namespace platform::host {

namespace {


TextCells cells() {
    return TextCells{host_screen().memory, host_screen().state.columns, host_screen().state.rows};
}

void write_console_byte(std::uint8_t byte) {
    if (teletype_cells(cells(), host_screen().cursor, byte)) {
        ++host_screen().bells;
    }
    host_screen().changed = true;
}

ConsolePlace console_place_on_screen() { return {host_screen().cursor.column + 1, host_screen().state.columns}; }

// The screen takes the terminal over at the first video service: its size is the terminal's at
// that moment and stays so; a resized terminal shows what fits.
HostScreen& active_screen() {
    if (host_screen().active) {
        return host_screen();
    }
    host_screen().active = true;
    set_screen_part(ScreenPart{.present = present,
                               .repaint_pending = screen_repaint_pending,
                               .forget_shown = forget_shown_picture,
                               .suspend = suspend_screen,
                               .end = end_screen});
    const TerminalSize size = terminal_size();
    const int columns = size.columns > 0 ? std::clamp(size.columns, 1, largest_screen_side) : 80;
    const int rows = size.rows > 0 ? std::clamp(size.rows, 2, largest_screen_side) : 25;
    host_screen().state =
        VideoState{static_cast<std::uint8_t>(columns == 40 ? 1 : 3), true, columns, rows, 0, DisplayKind::vga};
    host_screen().memory = blank_cells(columns, rows);
    if (terminal_capabilities() != nullptr) {
        set_input_mode(InputMode::raw);
        if (terminal_is_standard_output()) {
            // What the console printed so far goes out first; from now on it lands on the host_screen().
            flush_console_output();
            set_direct_output_route(DirectOutputRoute{write_console_byte, console_place_on_screen});
        } else {
            set_refusal_route(DirectOutputRoute{write_console_byte, console_place_on_screen});
        }
    }
    return host_screen();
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
    if (!host_screen().active) {
        return;
    }
    const TerminalCapabilities* capabilities = terminal_capabilities();
    if (capabilities == nullptr) {
        host_screen().bells = 0;
        return;
    }
    if (take_resize_notice()) {
        host_screen().repaints_after_resize = 3;
        host_screen().ever_resized = true;
    }
    if (host_screen().repaints_after_resize > 0) {
        --host_screen().repaints_after_resize;
        forget_shown_picture();
    }
    if (!host_screen().changed && host_screen().shown.columns != 0 && host_screen().bells == 0) {
        return;
    }
    // Cells written again with what they held (the blanker's clock within one second) change
    // nothing that shows; one comparison spares the renderer's cell-by-cell pass on every poll.
    if (host_screen().bells == 0 && host_screen().shown.columns == host_screen().state.columns &&
        host_screen().shown.rows == host_screen().state.rows &&
        host_screen().shown.cursor.row == host_screen().cursor.row &&
        host_screen().shown.cursor.column == host_screen().cursor.column &&
        host_screen().shown.cursor_look == cursor_look(host_screen().shape) &&
        host_screen().shown.cells == host_screen().memory) {
        host_screen().changed = false;
        return;
    }
    const TerminalSize visible = terminal_size();
    ScreenPicture wanted{host_screen().state.columns,
                         host_screen().state.rows,
                         host_screen().memory,
                         host_screen().cursor,
                         cursor_look(host_screen().shape),
                         false,
                         {},
                         {}};
    std::string bytes;
    if (!host_screen().scrolled_away) {
        bytes = scroll_away(*capabilities, visible);
        host_screen().scrolled_away = true;
    }
    bytes += render_picture(host_screen().shown, wanted, *capabilities, visible, host_screen().bells);
    send_to_terminal(bytes);
    host_screen().shown = std::move(wanted);
    host_screen().bells = 0;
    host_screen().changed = false;
}

void sound_bell() {
    if (host_screen().active) {
        ++host_screen().bells;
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
        send_to_terminal(hand_back(host_screen().shown, *capabilities, host_screen().cursor, terminal_size()));
    }
    host_screen().shown = ScreenPicture{};
}

void end_screen() {
    if (!host_screen().active) {
        return;
    }
    if (host_screen().ever_resized) {
        forget_shown_picture();
    }
    present();
    set_direct_output_route(DirectOutputRoute{});
    set_refusal_route(DirectOutputRoute{});
    hand_screen_back();
}

void suspend_screen() {
    if (!host_screen().active) {
        return;
    }
    present();
    hand_screen_back();
}

// The terminal's content becomes unknown, so the next update clears it and draws it whole; the
// cursor shape that was set stays known, so that it is still reset.
void forget_shown_picture() {
    const bool shape_set = host_screen().shown.cursor_shape_set;
    host_screen().shown = ScreenPicture{};
    host_screen().shown.cursor_shape_set = shape_set;
    host_screen().changed = true;
}

bool screen_repaint_pending() { return host_screen().active && host_screen().repaints_after_resize > 0; }

}  // namespace platform::host

namespace platform {

using host::active_screen;
using host::changing_screen;

VideoState video_state() {
    host::settle_previous_call();
    return active_screen().state;
}

// The terminal has one text mode, of its own size: a mode set only clears the host_screen().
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
