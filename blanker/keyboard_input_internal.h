// What the message entry and the key poll share, and the line editor's state, open to the tests:
// the classification of BIOS keys into key events, the reads of redirected standard input, and
// the editor run by itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "blanker/keyboard_input.h"
#include "blanker/text_screen.h"
#include "platform/keyboard.h"

namespace blanker {

enum class KeyKind : std::uint8_t {
    character,  // a character code, 1 to 255 (0 only from redirected input)
    extended,   // a known extended key, named by its scan code
    break_key,  // Ctrl+Break
    dropped,    // an unknown extended key or the character 253: gone without trace
};

struct KeyEvent {
    KeyKind kind = KeyKind::dropped;
    std::uint8_t code = 0;  // the character code, or the scan code of an extended key
};

// Whether a scan code belongs to the known extended keys.
bool is_known_extended_key(std::uint8_t scan);

// Classifies a key as the BIOS gave it: the break key, an extended key (character 0, or on an
// enhanced keyboard E0h or F0h), the dropped ones, or a character.
KeyEvent classify_key(platform::KeyPress key, platform::KeyService service);

// Reads one byte of redirected standard input, waiting for it; nothing at the end of the input.
// Ends with "Device I/O error" when DOS refuses the read.
std::optional<std::uint8_t> read_input_byte();

enum class EditMode : std::uint8_t { overtype, insert };

// The line editor's state, fresh for each entry.
struct LineEditor {
    std::string text;                    // 0 to 255 bytes
    std::size_t position = 0;            // the cursor, 0 to the text's length
    EditMode mode = EditMode::overtype;
    std::string batch;                   // typed characters collected, not stored yet (0 to 16)
    int start_row = 1;                   // the screen place of the text's first byte; it moves up
    int start_column = 1;                // when the text window scrolls under the text
    std::size_t drawn = 0;               // cells from the start that show text or its blanks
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
