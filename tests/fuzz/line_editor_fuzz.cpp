// Fuzz target: the blanker's message entry on the simulated keyboard and screen, fed an arbitrary
// key script or arbitrary redirected standard input. The first two input bytes set the scene
// (where the keys come from, the screen, the keyboard kind, where the entry starts, whether
// read_line or the bare editor runs, whether keys may be typed ahead); the rest is the script. The entry must end by Enter, the break, or the
// end of redirected input through the program's own types (or the script running out); its text
// never holds more than 255 bytes nor the byte 253, its cursor stays within it; and when every key
// arrives after the one before was dealt with, the text, cursor, mode, beeps and label line agree
// with a small model of the editor's keys of its own. On a screen where nothing scrolls, the
// cells of the entry show exactly its text followed by blanks.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "blanker/keyboard_input.h"
#include "blanker/line_editor.h"
#include "blanker/text_screen.h"
#include "common/failure.h"
#include "fuzz/fuzz_check.h"
#include "platform/sim/console_control.h"
#include "platform/sim/keyboard_control.h"
#include "platform/sim/machine.h"
#include "platform/sim/video_control.h"

namespace {

namespace sim = platform::sim;
namespace keys = platform::sim::keys;
using blanker::EditMode;
using blanker::KeyEvent;
using blanker::KeyKind;
using fuzz_support::check;
using platform::KeyPress;

// The scene, from the input's first byte.
struct Scene {
    bool redirected_input = false;
    bool redirected_output = false;
    bool enhanced_keyboard = false;
    int columns = 80;
    int rows = 25;
    platform::DisplayKind display = platform::DisplayKind::vga;
    bool start_at_bottom = false;  // the entry starts on the text window's last row and scrolls it
    bool whole_read_line = false;  // read_line with its line end, or the editor by itself
    bool prompt = false;
    bool type_ahead = false;  // the script may put keys into the buffer before they are read
};

Scene scene_of(std::uint8_t setup, std::uint8_t more) {
    Scene scene;
    scene.redirected_input = (setup & 0x01) != 0;
    scene.redirected_output = (setup & 0x02) != 0;
    scene.enhanced_keyboard = (setup & 0x04) != 0;
    switch ((setup >> 3) & 0x03) {
        case 1:
            scene.columns = 40;
            scene.display = platform::DisplayKind::cga;
            break;
        case 2:
            scene.display = platform::DisplayKind::monochrome;
            break;
        case 3:
            scene.rows = 43;
            break;
        default:
            break;
    }
    scene.start_at_bottom = (setup & 0x20) != 0;
    scene.whole_read_line = (setup & 0x40) != 0;
    // Redirected output leaves nothing on the screen to check, so only a quarter of the scenes
    // have it.
    scene.redirected_output = scene.redirected_output && (setup & 0x80) == 0;
    scene.prompt = (more & 0x01) != 0;
    scene.type_ahead = (more & 0x02) != 0;
    return scene;
}

// Keys that the scripts name by number, so that the fuzzer reaches every editing key quickly.
constexpr std::array<KeyPress, 22> named_keys{
    keys::enter, keys::escape,    keys::backspace,    keys::tab,          keys::shift_tab, keys::ctrl_break,
    keys::left,  keys::right,     keys::up,           keys::home,         keys::end,       keys::insert,
    keys::del,   keys::ctrl_left, keys::ctrl_right,   keys::ctrl_end,     keys::grey_left, keys::grey_del,
    keys::f1,    keys::f12,       keys::keypad_enter, keys::keypad_slash,
};

// Puts the script's keys on the simulated keyboard: two bytes a key. The first byte's low three
// bits choose the kind of key and its bit 3 whether the key is typed ahead (waiting already) or
// typed later (where the scene lets keys be typed ahead); the second byte is the key's value.
// Returns whether any key was typed ahead.
bool push_script(std::string_view script, bool type_ahead) {
    bool typed_ahead = false;
    for (std::size_t at = 0; at + 1 < script.size(); at += 2) {
        const auto how = static_cast<std::uint8_t>(script[at]);
        const auto value = static_cast<std::uint8_t>(script[at + 1]);
        std::string run;
        KeyPress key;
        switch (how & 0x07) {
            case 2:
                key = KeyPress{0, value};
                break;
            case 3:
                key = KeyPress{platform::grey_key_character, value};
                break;
            case 4:
                key = named_keys[value % named_keys.size()];
                break;
            case 5:
                key = KeyPress{value, static_cast<std::uint8_t>(how & 0xF0)};
                break;
            case 6:
                // A run of letters, to reach the longest text in few script bytes.
                for (int i = 0; i < value % 64 + 1; ++i) {
                    run.push_back(static_cast<char>('a' + i % 26));
                }
                break;
            default:
                key = sim::character_key(value);
                break;
        }
        const bool ahead = type_ahead && (how & 0x08) != 0;
        typed_ahead = typed_ahead || ahead;
        if (!run.empty()) {
            ahead ? sim::push_waiting(run) : sim::push_later(run);
        } else {
            ahead ? sim::push_waiting(key) : sim::push_later(key);
        }
    }
    return typed_ahead;
}

// The model of the editor: the text, the cursor, the mode, the beeps and the label line.
struct ModelEditor {
    std::string text;
    std::size_t position = 0;
    EditMode mode = EditMode::overtype;
    int beeps = 0;
    bool label_line = false;
};

enum class ModelEnd { enter, break_key, input_end };

bool is_word_byte(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void model_store(ModelEditor& editor, std::string_view characters) {
    const std::size_t length = editor.mode == EditMode::insert
                                   ? editor.text.size() + characters.size()
                                   : std::max(editor.text.size(), editor.position + characters.size());
    if (length > 255) {
        ++editor.beeps;
        return;
    }
    if (editor.mode == EditMode::insert) {
        editor.text.insert(editor.position, characters);
    } else {
        editor.text.replace(editor.position, characters.size(), characters);
    }
    editor.position += characters.size();
}

// The editing keys by the character codes and scan codes that call them.
enum class Key {
    store,
    enter,
    break_key,
    left,
    right,
    word_left,
    word_right,
    home,
    end,
    cut,
    clear,
    nothing_but_overtype,
    backspace,
    del,
    tab,
    toggle_mode,
    toggle_label,
    nothing,
    beep
};

Key key_of_character(std::uint8_t code) {
    switch (code) {
        case 13:
            return Key::enter;
        case 3:
            return Key::break_key;
        case 29:
            return Key::left;
        case 28:
            return Key::right;
        case 2:
            return Key::word_left;
        case 6:
            return Key::word_right;
        case 11:
            return Key::home;
        case 14:
            return Key::end;
        case 5:
            return Key::cut;
        case 27:
        case 21:
            return Key::clear;
        case 10:
            return Key::nothing_but_overtype;
        case 8:
            return Key::backspace;
        case 9:
            return Key::tab;
        case 18:
            return Key::toggle_mode;
        case 20:
            return Key::toggle_label;
        case 7:
        case 12:
        case 30:
        case 31:
            return Key::beep;
        default:
            return Key::store;
    }
}

Key key_of_scan(std::uint8_t scan) {
    switch (scan) {
        case 0x4B:
            return Key::left;
        case 0x4D:
            return Key::right;
        case 0x73:
            return Key::word_left;
        case 0x74:
            return Key::word_right;
        case 0x47:
            return Key::home;
        case 0x4F:
            return Key::end;
        case 0x75:
            return Key::cut;
        case 0x53:
            return Key::del;
        case 0x52:
            return Key::toggle_mode;
        case 0x85:
        case 0x86:
            return Key::nothing;
        default:
            return scan >= 0x3B && scan <= 0x44 ? Key::nothing : Key::beep;
    }
}

// Acts on one key event; returns how the entry ends, if it does.
std::optional<ModelEnd> model_key(ModelEditor& editor, const KeyEvent& event) {
    if (event.kind == KeyKind::dropped || (event.kind == KeyKind::character && event.code == 253)) {
        return std::nullopt;
    }
    const Key key = event.kind == KeyKind::break_key  ? Key::break_key
                    : event.kind == KeyKind::extended ? key_of_scan(event.code)
                                                      : key_of_character(event.code);
    switch (key) {
        case Key::left:
        case Key::right:
        case Key::word_left:
        case Key::word_right:
        case Key::home:
        case Key::end:
        case Key::cut:
        case Key::clear:
        case Key::nothing_but_overtype:
            editor.mode = EditMode::overtype;
            break;
        default:
            break;
    }
    std::string& text = editor.text;
    std::size_t& p = editor.position;
    switch (key) {
        case Key::store: {
            const char stored = static_cast<char>(event.code == 0 ? 254 : event.code);
            model_store(editor, std::string_view(&stored, 1));
            break;
        }
        case Key::enter:
            return ModelEnd::enter;
        case Key::break_key:
            return ModelEnd::break_key;
        case Key::left:
            p = p > 0 ? p - 1 : 0;
            break;
        case Key::right:
            if (p < text.size()) {
                ++p;
            } else {
                model_store(editor, " ");
            }
            break;
        case Key::word_left:
            while (p > 0 && !is_word_byte(text[p - 1])) --p;
            while (p > 0 && is_word_byte(text[p - 1])) --p;
            break;
        case Key::word_right:
            while (p < text.size() && is_word_byte(text[p])) ++p;
            while (p < text.size() && !is_word_byte(text[p])) ++p;
            break;
        case Key::home:
            p = 0;
            break;
        case Key::end:
            p = text.size();
            break;
        case Key::cut:
            text.resize(p);
            break;
        case Key::clear:
            text.clear();
            p = 0;
            break;
        case Key::backspace:
            if (p > 0) {
                text.erase(--p, 1);
            } else if (!text.empty()) {
                text.erase(0, 1);
            }
            break;
        case Key::del:
            if (p < text.size()) text.erase(p, 1);
            break;
        case Key::tab:
            model_store(editor, std::string(8 - p % 8, ' '));
            break;
        case Key::toggle_mode:
            editor.mode = editor.mode == EditMode::insert ? EditMode::overtype : EditMode::insert;
            break;
        case Key::toggle_label:
            editor.label_line = !editor.label_line;
            break;
        case Key::beep:
            ++editor.beeps;
            break;
        case Key::nothing:
        case Key::nothing_but_overtype:
            break;
    }
    return std::nullopt;
}

// What the BIOS's read gives for a key in its buffer: the standard functions give keypad Enter and
// "/" the main keys' scan codes, discard the keys above scan code 84h and those filled in with
// F0h, and give the grey keys character 0. Nothing when the key is discarded.
std::optional<KeyPress> model_bios_key(KeyPress key, platform::KeyService service) {
    if (service == platform::KeyService::enhanced) {
        return key;
    }
    if (key.scan == platform::keypad_scan) {
        return KeyPress{key.character, key.character == '/' ? std::uint8_t{0x35} : std::uint8_t{0x1C}};
    }
    if (key.scan > 0x84 || (key.character == 0xF0 && key.scan != 0)) {
        return std::nullopt;
    }
    if (key.character == platform::grey_key_character && key.scan != 0) {
        return KeyPress{0, key.scan};
    }
    return key;
}

// Runs the model over the keys the script put on the keyboard, or over the redirected bytes.
std::optional<ModelEnd> run_model(ModelEditor& editor, const Scene& scene, std::string_view script) {
    if (scene.redirected_input) {
        for (const char byte : script) {
            const KeyEvent event{KeyKind::character, static_cast<std::uint8_t>(byte)};
            if (const auto end = model_key(editor, event)) {
                return end;
            }
        }
        return ModelEnd::input_end;
    }
    const platform::KeyService service =
        scene.enhanced_keyboard ? platform::KeyService::enhanced : platform::KeyService::standard;
    for (const KeyPress typed : sim::machine().keyboard.later) {
        const std::optional<KeyPress> key = model_bios_key(typed, service);
        if (!key) {
            continue;
        }
        if (const auto end = model_key(editor, blanker::classify_key(*key, service))) {
            return end;
        }
    }
    return std::nullopt;  // the script ran out
}

int count_bells(std::string_view text) { return static_cast<int>(std::count(text.begin(), text.end(), '\a')); }

// On a screen where nothing scrolled, the entry's cells show its text, then blanks up to the end
// of the text window.
void check_cells(const Scene& scene, int start_row, int start_column, std::string_view text) {
    const int window_rows = scene.rows - 1;
    std::size_t index = 0;
    for (int row = start_row; row <= window_rows; ++row) {
        for (int column = row == start_row ? start_column : 1; column <= scene.columns; ++column) {
            const std::uint8_t wanted = index < text.size() ? static_cast<std::uint8_t>(text[index]) : ' ';
            check(sim::cell_character(row - 1, column - 1) == wanted,
                  "the entry's cells show its text and then blanks");
            ++index;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    sim::reset();
    const Scene scene = scene_of(data[0], data[1]);
    const std::string_view script = fuzz_support::input_bytes(data + 2, size - 2);
    sim::machine().keyboard.status_byte = scene.enhanced_keyboard ? platform::enhanced_keyboard_bit : 0;
    sim::set_display(scene.columns, scene.rows, scene.display);
    if (scene.redirected_output) {
        sim::redirect_standard_output();
    }
    bool typed_ahead = false;
    if (scene.redirected_input) {
        sim::redirect_standard_input(std::string(script));
    } else {
        typed_ahead = push_script(script, scene.type_ahead);
    }

    blanker::TextScreen screen = blanker::open_text_screen(!scene.redirected_output);
    blanker::clear_screen(screen);
    const int start_row = scene.start_at_bottom ? scene.rows - 1 : 3;
    blanker::place_cursor(screen, start_row, 1);
    const blanker::Keyboard keyboard = blanker::open_keyboard(!scene.redirected_input);
    const std::string_view prompt = scene.prompt ? "Message: " : "";

    // The model runs first, over the keys still to come, as the editor will see them.
    ModelEditor model;
    const std::optional<ModelEnd> model_end = run_model(model, scene, script);
    const bool model_applies = !typed_ahead;

    std::optional<ModelEnd> end;
    std::string text;
    blanker::LineEditor editor;
    try {
        if (scene.whole_read_line) {
            text = blanker::read_line(screen, keyboard, prompt, blanker::EntryEnd::line_end);
        } else {
            editor = blanker::start_line_editor(screen);
            blanker::edit_line(editor, screen, keyboard);
            text = editor.text;
        }
        end = ModelEnd::enter;
    } catch (const common::BreakRequest&) {
        end = ModelEnd::break_key;
        text = editor.text;
    } catch (const common::Failure& failure) {
        check(scene.redirected_input && failure.number == common::failure::input_past_end,
              "the entry fails only at the end of redirected input, with \"Input past end of file\"");
        end = ModelEnd::input_end;
        text = editor.text;
    } catch (const sim::ScriptExhausted&) {
        check(!scene.redirected_input, "only a key script runs out");
        text = editor.text;
    }

    check(text.size() <= blanker::longest_text, "the text holds at most 255 bytes");
    check(text.find('\xFD') == std::string::npos, "the text never holds the byte 253");
    check(screen.row >= 1 && screen.row <= scene.rows && screen.column >= 1 && screen.column <= scene.columns + 1,
          "the screen cursor stays on the screen");
    if (!scene.whole_read_line) {
        check(editor.position <= editor.text.size(), "the cursor stays within the text");
        check(editor.batch.size() <= blanker::largest_batch, "a batch holds at most 16 characters");
        check(!end || editor.batch.empty(), "nothing typed waits unstored when the entry ends");
    }

    if (model_applies) {
        check(end == model_end, "the entry ends as the model does");
        const bool text_known = scene.whole_read_line ? end == ModelEnd::enter : true;
        if (text_known) {
            check(text == model.text, "the text is the model's");
        }
        if (!scene.whole_read_line) {
            if (end != ModelEnd::break_key || scene.redirected_output) {
                check(editor.position == model.position, "the cursor is the model's");
            }
            check(editor.mode == model.mode, "the mode is the model's");
        }
        const std::string& console = sim::machine().console.output;
        const std::string& redirected = sim::machine().console.redirected_output;
        int bells = count_bells(console) + count_bells(redirected);
        if (scene.redirected_output && scene.whole_read_line && end == ModelEnd::enter) {
            bells -= count_bells(text);  // the entered text is written out at Enter
        }
        check(bells == model.beeps, "the editor beeps as often as the model");
        check(screen.label_line == model.label_line, "the label line is on as in the model");
        if (!scene.redirected_output && !scene.start_at_bottom &&
            (end == ModelEnd::enter || !scene.whole_read_line)) {
            const int text_column = scene.whole_read_line ? 1 + static_cast<int>(prompt.size()) : 1;
            check_cells(scene, start_row, text_column, model.text);
        }
    }
    return 0;
}
