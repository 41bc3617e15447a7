// The blanker's message entry: read_line and the line editor under it, whose state is open to the
// tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "blanker/keyboard_input.h"
#include "blanker/text_screen.h"

namespace blanker {

// Where read_line leaves the cursor after Enter.
enum class EntryEnd : std::uint8_t {
    line_end,      // a line end: column 1 of the next row
    cursor_stays,  // where it stood when Enter was pressed
};

// Prints the prompt and runs the line editor until Enter; returns the entered text whole (0 to
// 255 bytes). Ends the program with the break report on Ctrl+C or Ctrl+Break, with
// "Input past end of file" when redirected input ends before a CR, and with "Device I/O error"
// when DOS refuses to read it.
std::string read_line(TextScreen& screen, const Keyboard& keyboard, std::string_view prompt, EntryEnd end);

enum class EditMode : std::uint8_t { overtype, insert };

// The line editor's state, fresh for each entry.
struct LineEditor {
    std::string text;          // 0 to 255 bytes
    std::size_t position = 0;  // the cursor, 0 to the text's length
    EditMode mode = EditMode::overtype;
    std::string batch;            // typed characters collected, not stored yet (0 to 16)
    int start_row = 1;            // the screen place of the text's first byte; it moves up
    int start_column = 1;         // when the text window scrolls under the text
    std::size_t drawn = 0;        // cells from the start that show text or its blanks
    bool line_feed_last = false;  // redirected input: the last byte read was a line feed
};

// The most bytes the message can hold, and the most typed characters collected into one batch.
constexpr std::size_t longest_text = 255;
constexpr std::size_t largest_batch = 16;

// A fresh editor whose text starts at the screen cursor.
LineEditor start_line_editor(TextScreen& screen);

// Runs the editor on keys until Enter and leaves its state as Enter found it. Ends the program as
// run_line_editor does.
void edit_line(LineEditor& editor, TextScreen& screen, const Keyboard& keyboard);

// Runs the line editor from the screen cursor until Enter, and returns its state as Enter left
// it: the text, the position where Enter was pressed, the mode. Ends the program with the break
// report on Ctrl+C or Ctrl+Break, and with "Input past end of file" when redirected input ends.
LineEditor run_line_editor(TextScreen& screen, const Keyboard& keyboard);

}  // namespace blanker
