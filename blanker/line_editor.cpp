// The message entry: read_line and its line editor over the text screen.
#include "blanker/line_editor.h"

#include <algorithm>

#include "blanker/keyboard_input.h"
#include "common/failure.h"
#include "platform/console.h"
#include "platform/failure_note.h"

namespace blanker {

namespace {

constexpr std::uint8_t bell = 7;

// What the editor knows about the keyboard buffer before it asks for the next key.
enum class Buffer : std::uint8_t { unknown, empty, holds_key };

// A place on the screen; column width + 1 is the deferred-wrap state after the row's last cell.
struct ScreenPlace {
    int row = 1;
    int column = 1;
};

bool is_word_character(std::uint8_t byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// The characters that the editor stores as typed: 32 to 255 but 253, and the control codes that
// have no action of their own.
bool is_stored_character(std::uint8_t code) {
    switch (code) {
        case 1:
        case 4:
        case 15:
        case 16:
        case 17:
        case 19:
        case 22:
        case 23:
        case 24:
        case 25:
        case 26:
            return true;
        default:
            return code >= 32 && code != 253;
    }
}

void beep() { platform::dos_direct_output(bell); }

// The cell that shows the text's byte at a position.
ScreenPlace cell_of(const LineEditor& editor, const TextScreen& screen, std::size_t position) {
    const long offset = static_cast<long>(editor.start_column - 1) + static_cast<long>(position);
    return ScreenPlace{editor.start_row + static_cast<int>(offset / screen.width),
                       static_cast<int>(offset % screen.width) + 1};
}

// Where the screen cursor stands for a position. A position at the start of a row with nothing
// drawn there yet is the deferred-wrap state at the end of the row above, so that the next byte
// written there wraps (and scrolls the text window) as put_char does.
ScreenPlace place_of(const LineEditor& editor, const TextScreen& screen, std::size_t position) {
    const ScreenPlace cell = cell_of(editor, screen, position);
    if (position > 0 && position >= editor.drawn && cell.column == 1) {
        return ScreenPlace{cell.row - 1, screen.width + 1};
    }
    return cell;
}

void move_screen_cursor(TextScreen& screen, ScreenPlace place) {
    screen.row = std::clamp(place.row, 1, screen.height);
    screen.column = place.column;
}

// Writes one byte of the editor's display at the screen cursor; when the text window scrolled to
// make room for it, the text's start moved up with the window.
void draw_byte(LineEditor& editor, TextScreen& screen, std::size_t position, std::uint8_t byte) {
    const ScreenPlace cell = cell_of(editor, screen, position);
    put_char(screen, byte);
    if (screen.row < cell.row) {
        editor.start_row -= cell.row - screen.row;
    }
}

// Rewrites the text from a position to its end, blanks the cells it no longer covers, and puts
// the screen cursor at the editor's position. Nothing shows while standard output is not the
// console: the text is written there at Enter.
void redraw_from(LineEditor& editor, TextScreen& screen, std::size_t from) {
    if (!screen.output_is_console) {
        return;
    }
    const std::size_t covered = std::max(editor.drawn, editor.text.size());
    if (from < covered) {
        move_screen_cursor(screen, place_of(editor, screen, from));
        for (std::size_t position = from; position < covered; ++position) {
            const std::uint8_t byte =
                position < editor.text.size() ? static_cast<std::uint8_t>(editor.text[position]) : ' ';
            draw_byte(editor, screen, position, byte);
            editor.drawn = std::max(editor.drawn, position + 1);
        }
    }
    editor.drawn = editor.text.size();
    move_screen_cursor(screen, place_of(editor, screen, editor.position));
}

void move_to(LineEditor& editor, TextScreen& screen, std::size_t position) {
    editor.position = position;
    if (screen.output_is_console) {
        move_screen_cursor(screen, place_of(editor, screen, position));
    }
}

// Stores characters at the cursor as typed: over the text in overtype mode, before the
// character under the cursor in insert mode. A store that would make the text longer than 255
// bytes is refused whole, with one beep.
void store(LineEditor& editor, TextScreen& screen, std::string_view characters) {
    const std::size_t from = editor.position;
    const std::size_t length = editor.mode == EditMode::insert
                                   ? editor.text.size() + characters.size()
                                   : std::max(editor.text.size(), from + characters.size());
    if (length > longest_text) {
        beep();
        return;
    }
    if (editor.mode == EditMode::insert) {
        editor.text.insert(from, characters);
    } else {
        editor.text.replace(from, std::min(characters.size(), editor.text.size() - from), characters);
    }
    editor.position = from + characters.size();
    redraw_from(editor, screen, from);
}

void store_batch(LineEditor& editor, TextScreen& screen) {
    if (editor.batch.empty()) {
        return;
    }
    const std::string batch = std::move(editor.batch);
    editor.batch.clear();
    store(editor, screen, batch);
}

void erase_at(LineEditor& editor, TextScreen& screen, std::size_t position) {
    editor.text.erase(position, 1);
    redraw_from(editor, screen, position);
}

// Takes the next key event, showing the cursor while the editor waits for it. With redirected
// input the next byte is the key; its end is "Input past end of file".
KeyEvent next_event(LineEditor& editor, TextScreen& screen, const Keyboard& keyboard, Buffer buffer) {
    if (!keyboard.input_is_console) {
        const std::optional<std::uint8_t> byte = read_input_byte();
        if (!byte) {
            // Input whose lines end in a line feed alone never ends the entry: the machine may
            // say so beside the report.
            if (editor.line_feed_last) {
                platform::note_bare_line_feeds("");
            }
            common::fail(common::failure::input_past_end);
        }
        editor.line_feed_last = *byte == '\n';
        return KeyEvent{KeyKind::character, *byte};
    }
    if (buffer == Buffer::unknown) {
        buffer = platform::peek_key(keyboard.service) ? Buffer::holds_key : Buffer::empty;
    }
    const bool shown = buffer == Buffer::empty && screen.output_is_console;
    if (shown) {
        show_cursor(screen, editor.mode == EditMode::insert ? CursorStyle::block : CursorStyle::underline);
    }
    const platform::KeyPress key = platform::read_key(keyboard.service);
    if (shown) {
        hide_cursor(screen);
    }
    return classify_key(key, keyboard.service);
}

bool key_waiting(const Keyboard& keyboard) {
    return keyboard.input_is_console && platform::peek_key(keyboard.service).has_value();
}

// The break: the cursor to the end of the text, the type-ahead discarded, and the break report,
// which prints "*Break*" at the cursor.
[[noreturn]] void take_break(LineEditor& editor, TextScreen& screen) {
    if (screen.output_is_console) {
        move_to(editor, screen, editor.text.size());
        const bool row_open = screen.row < screen.height || (screen.row == screen.height && !screen.label_line);
        if (screen.column > screen.width) {
            line_end(screen);
        } else if (row_open) {
            place_cursor(screen, screen.row, screen.column);
        }
    }
    platform::dos_discard_type_ahead();
    common::raise_break();
}

void word_left(LineEditor& editor, TextScreen& screen) {
    std::size_t position = editor.position;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(editor.text[at]); };
    while (position > 0 && !is_word_character(byte(position - 1))) {
        --position;
    }
    while (position > 0 && is_word_character(byte(position - 1))) {
        --position;
    }
    move_to(editor, screen, position);
}

void word_right(LineEditor& editor, TextScreen& screen) {
    std::size_t position = editor.position;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(editor.text[at]); };
    while (position < editor.text.size() && is_word_character(byte(position))) {
        ++position;
    }
    while (position < editor.text.size() && !is_word_character(byte(position))) {
        ++position;
    }
    move_to(editor, screen, position);
}

// The editing actions, named by the keys that call them.
enum class Action : std::uint8_t {
    none,
    enter,
    take_break,
    left,
    right,
    word_left,
    word_right,
    home,
    end,
    cut_at_cursor,
    clear,
    line_feed,
    backspace,
    del,
    tab,
    toggle_mode,
    toggle_label_line,
    beep,
};

Action action_of_character(std::uint8_t code) {
    switch (code) {
        case 13:
            return Action::enter;
        case 3:
            return Action::take_break;
        case 29:
            return Action::left;
        case 28:
            return Action::right;
        case 2:
            return Action::word_left;
        case 6:
            return Action::word_right;
        case 11:
            return Action::home;
        case 14:
            return Action::end;
        case 5:
            return Action::cut_at_cursor;
        case 27:
        case 21:
            return Action::clear;
        case 10:
            return Action::line_feed;
        case 8:
            return Action::backspace;
        case 9:
            return Action::tab;
        case 18:
            return Action::toggle_mode;
        case 20:
            return Action::toggle_label_line;
        default:
            return Action::beep;  // Ctrl+G, Ctrl+L, Ctrl+^, Ctrl+_
    }
}

Action action_of_extended_key(std::uint8_t scan) {
    namespace scan_code = platform::scan;
    switch (scan) {
        case scan_code::left:
            return Action::left;
        case scan_code::right:
            return Action::right;
        case scan_code::ctrl_left:
            return Action::word_left;
        case scan_code::ctrl_right:
            return Action::word_right;
        case scan_code::home:
            return Action::home;
        case scan_code::end:
            return Action::end;
        case scan_code::ctrl_end:
            return Action::cut_at_cursor;
        case scan_code::del:
            return Action::del;
        case scan_code::insert:
            return Action::toggle_mode;
        default:
            break;
    }
    // No function key carries a text in this program.
    if ((scan >= scan_code::f1 && scan <= scan_code::f10) || scan == scan_code::f11 || scan == scan_code::f12) {
        return Action::none;
    }
    return Action::beep;
}

// The keys that move the cursor over the text.
bool moves_cursor(Action action) {
    switch (action) {
        case Action::left:
        case Action::right:
        case Action::word_left:
        case Action::word_right:
        case Action::home:
        case Action::end:
            return true;
        default:
            return false;
    }
}

// The keys that put the editor into overtype mode before they act.
bool sets_overtype(Action action) {
    if (moves_cursor(action)) {
        return true;
    }
    switch (action) {
        case Action::cut_at_cursor:
        case Action::clear:
        case Action::line_feed:
            return true;
        default:
            return false;
    }
}

// Moves the cursor for one of the movement keys; Right at the end of the text stores a space.
void move_for_key(LineEditor& editor, TextScreen& screen, Action action) {
    switch (action) {
        case Action::left:
            if (editor.position > 0) {
                move_to(editor, screen, editor.position - 1);
            }
            break;
        case Action::right:
            if (editor.position < editor.text.size()) {
                move_to(editor, screen, editor.position + 1);
            } else {
                store(editor, screen, " ");
            }
            break;
        case Action::word_left:
            word_left(editor, screen);
            break;
        case Action::word_right:
            word_right(editor, screen);
            break;
        case Action::home:
            move_to(editor, screen, 0);
            break;
        case Action::end:
            move_to(editor, screen, editor.text.size());
            break;
        default:
            break;
    }
}

// Acts on one key other than a stored character. Returns true for Enter.
bool act(LineEditor& editor, TextScreen& screen, Action action) {
    if (sets_overtype(action)) {
        editor.mode = EditMode::overtype;
    }
    switch (action) {
        case Action::none:
        case Action::line_feed:
            break;
        case Action::enter:
            return true;
        case Action::take_break:
            take_break(editor, screen);
        case Action::cut_at_cursor:
            editor.text.resize(editor.position);
            redraw_from(editor, screen, editor.position);
            break;
        case Action::clear:
            editor.text.clear();
            editor.position = 0;
            redraw_from(editor, screen, 0);
            break;
        case Action::backspace:
            if (editor.position > 0) {
                --editor.position;
                erase_at(editor, screen, editor.position);
            } else if (!editor.text.empty()) {
                erase_at(editor, screen, 0);
            }
            break;
        case Action::del:
            if (editor.position < editor.text.size()) {
                erase_at(editor, screen, editor.position);
            }
            break;
        case Action::tab:
            store(editor, screen, std::string(8 - editor.position % 8, ' '));
            break;
        case Action::toggle_mode:
            editor.mode = editor.mode == EditMode::insert ? EditMode::overtype : EditMode::insert;
            break;
        case Action::toggle_label_line:
            set_label_line(screen, !screen.label_line);
            break;
        case Action::beep:
            beep();
            break;
        default:
            // The movement keys.
            move_for_key(editor, screen, action);
            break;
    }
    return false;
}

}  // namespace

LineEditor start_line_editor(TextScreen& screen) {
    LineEditor editor;
    // A cursor waiting to wrap stands, for the entry, at the start of the next row.
    if (screen.output_is_console && screen.column > screen.width) {
        line_end(screen);
    }
    editor.start_row = screen.row;
    editor.start_column = screen.column;
    return editor;
}

void edit_line(LineEditor& editor, TextScreen& screen, const Keyboard& keyboard) {
    Buffer buffer = Buffer::unknown;
    for (;;) {
        const KeyEvent event = next_event(editor, screen, keyboard, buffer);
        buffer = Buffer::unknown;
        if (event.kind == KeyKind::dropped) {
            // A dropped key ends nothing, but a batch must not wait behind it for a key.
            if (!editor.batch.empty() && !key_waiting(keyboard)) {
                store_batch(editor, screen);
                buffer = Buffer::empty;
            } else if (!editor.batch.empty()) {
                buffer = Buffer::holds_key;
            }
            continue;
        }
        if (event.kind == KeyKind::character && (event.code == 0 || is_stored_character(event.code))) {
            // A byte 0 comes only from redirected input; the text holds it as 254.
            const char character = static_cast<char>(event.code == 0 ? 254 : event.code);
            if (editor.batch.size() == largest_batch) {
                store_batch(editor, screen);
            }
            editor.batch.push_back(character);
            if (key_waiting(keyboard)) {
                buffer = Buffer::holds_key;
            } else {
                store_batch(editor, screen);
                buffer = Buffer::empty;
            }
            continue;
        }
        store_batch(editor, screen);
        if (event.kind == KeyKind::character && event.code == 253) {
            continue;  // only redirected input brings it here: it is no key of the editor
        }
        const Action action = event.kind == KeyKind::break_key  ? Action::take_break
                              : event.kind == KeyKind::extended ? action_of_extended_key(event.code)
                                                                : action_of_character(event.code);
        if (act(editor, screen, action)) {
            return;
        }
    }
}

LineEditor run_line_editor(TextScreen& screen, const Keyboard& keyboard) {
    LineEditor editor = start_line_editor(screen);
    edit_line(editor, screen, keyboard);
    return editor;
}

std::string read_line(TextScreen& screen, const Keyboard& keyboard, std::string_view prompt, EntryEnd end) {
    if (!prompt.empty()) {
        if (screen.output_is_console && screen.width - (screen.column - 1) < static_cast<int>(prompt.size()) &&
            screen.column != 1) {
            line_end(screen);
        }
        for (const char character : prompt) {
            put_char(screen, static_cast<std::uint8_t>(character));
        }
    }
    LineEditor editor = run_line_editor(screen, keyboard);
    const std::size_t enter_position = editor.position;
    if (screen.output_is_console) {
        // Enter moves the cursor to the end of the text, writing the rest again, which changes
        // nothing visible; then the cursor goes back to where Enter was pressed.
        editor.position = editor.text.size();
        redraw_from(editor, screen, enter_position);
        move_to(editor, screen, enter_position);
    } else {
        for (const char character : editor.text) {
            put_char(screen, static_cast<std::uint8_t>(character));
        }
    }
    if (end == EntryEnd::line_end) {
        line_end(screen);
    }
    return editor.text;
}

}  // namespace blanker
