// The host's screen as the rest of the host layer reaches it: bringing the terminal up to date
// with the video memory, and the screen's part in the end, a stop and a continue of the program.
#pragma once

#include <cstdint>
#include <vector>

#include "terminal/host_terminal_renderer.h"
#include "platform/video.h"

namespace platform::host {

// The video family of the host machine: the video memory of the terminal's size and what the
// terminal was last sent of it.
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

// The screen of the host machine (host_machine.h).
HostScreen& host_screen();

// Sends the terminal what changed on the screen since the last time: the cells, the cursor, a
// bell. It runs before every wait of the host (a key wait, a read of standard input, the paced
// start-up pause, the return prompt), when a key poll finds nothing, after a resize, a stop or a
// continue, and at the end; nothing else draws. Does nothing while the video services are unused
// or there is no terminal.
void present();

// Sounds the terminal's bell, as the PC's speaker beeps for the BIOS: with the next picture while
// the screen is in use, at once otherwise. Nothing moves on the screen.
void sound_bell();

// The screen's own last picture, drawn at the end of the session (ScreenPart::end).
void end_screen();

// For the program's stop and continue: suspend_screen draws the last picture and
// hands the terminal back as the end does; forget_shown_picture makes the next update repaint the
// whole terminal; screen_repaint_pending tells whether a resize still asks for repaints soon.
void suspend_screen();
void forget_shown_picture();
bool screen_repaint_pending();

}  // namespace platform::host
