// The simulated machine's DOS console and process services (console.h).
#include "platform/console.h"
#include "platform/sim/console_control.h"
#include "platform/sim/video_control.h"
#include "sim_internal.h"
#include "text_cells.h"

namespace platform::sim {

// The byte goes three ways: raw into output for tests, onto the display, and into a column count
// kept apart from the display's cursor, which console_place answers from.
void show_on_console(SimConsole& console, std::uint8_t byte) {
    console.output.push_back(static_cast<char>(byte));
    // The console device writes through the BIOS teletype service onto the display (added for
    // the simulated display, sim_video.cpp).
    teletype(byte);
    console.column = teletype_column(console.column, console.width, byte);
}

// Takes the oldest waiting key, letting a single later key arrive when none waits. With waiting
// empty and later holding A and B, it returns A and leaves B in later. The throw comes before
// either queue is touched.
KeyPress take_typed_key(SimKeyboard& keyboard, std::string_view reader) {
    if (keyboard.waiting.empty()) {
        if (keyboard.later.empty()) {
            throw ScriptExhausted{std::string(reader) + " waited for a key, and the test's keys are used up"};
        }
        keyboard.waiting.push_back(keyboard.later.front());
        keyboard.later.pop_front();
    }
    const KeyPress key = keyboard.waiting.front();
    keyboard.waiting.pop_front();
    return key;
}

// Only handle 1 lets go of the console entry it shares with handles 0 and 2, so standard error
// still reaches the display. Bytes from an earlier redirection stay in redirected_output.
void redirect_standard_output() {
    SimOpenFile entry;
    entry.kind = OpenKind::redirected_output;
    entry.access = OpenAccess::write;
    replace_handle(machine().files, standard_output, entry);
}

void redirect_standard_input(std::string bytes) {
    SimConsole& console = machine().console;
    console.redirected_input = std::move(bytes);
    // The read position lives in the console, not in the open-file entry, so it must go back to 0
    // along with the new bytes.
    console.redirected_input_position = 0;
    SimOpenFile entry;
    entry.kind = OpenKind::redirected_input;
    entry.access = OpenAccess::read;
    replace_handle(machine().files, standard_input, entry);
}

namespace {

// Looks in the handle table at each call, so a handle closed or replaced since counts at once. A
// closed handle answers false.
bool standard_output_redirected() {
    const SimOpenFile* entry = open_file_of(machine().files, standard_output);
    return entry != nullptr && entry->kind == OpenKind::redirected_output;
}

}  // namespace
}  // namespace platform::sim

namespace platform {

using sim::Call;
using sim::log_call;
using sim::machine;

void dos_direct_output(std::uint8_t byte) {
    // Function 06h writes through standard output, so it follows a redirection.
    if (sim::standard_output_redirected()) {
        machine().console.redirected_output.push_back(static_cast<char>(byte));
    } else {
        sim::show_on_console(machine().console, byte);
    }
}

void dos_discard_type_ahead() {
    // Only keys already in the buffer go; those in later have not been typed yet and still arrive.
    machine().keyboard.waiting.clear();
    log_call(Call{"discard_type_ahead", 0, "", 0, 0});
}

std::uint8_t dos_discard_and_read_key() {
    sim::SimKeyboard& keyboard = machine().keyboard;
    keyboard.waiting.clear();
    // Logged before the read, so that the call is in the log even when take_typed_key throws.
    log_call(Call{"discard_and_read_key", 0, "", 0, 0});
    return sim::take_typed_key(keyboard, "the read of a key after discarding the type-ahead").character;
}

// The simulated machine runs nothing beside the program: the call only counts, and never paces.
void release_time_slice() { ++machine().console.time_slices_released; }

bool dos_get_break_checking() {
    log_call(Call{"get_break_checking", 0, "", 0, 0});
    return machine().console.break_checking;
}

void dos_set_break_checking(bool on) {
    log_call(Call{"set_break_checking", 0, "", on ? 1U : 0U, 0});
    machine().console.break_checking = on;
}

ConsolePlace console_place() {
    const sim::SimConsole& console = machine().console;
    if (sim::standard_output_redirected()) {
        const std::string& text = console.redirected_output;
        const std::size_t line_end = text.find_last_of("\r\n");
        // Counts the bytes after the last CR or LF; the answer is one more, as columns count from
        // 1. For "AB\r\nXYZ" the line end is at 3, so 7 - 3 - 1 = 3 bytes and column 4.
        const std::size_t since = line_end == std::string::npos ? text.size() : text.size() - line_end - 1;
        return {static_cast<int>(since) + 1, 80};
    }
    return {console.column, console.width};
}

std::size_t dos_free_memory_bytes() { return machine().console.free_memory_bytes; }

bool startup_room_available() { return machine().console.startup_room; }

std::uint16_t code_load_segment() { return machine().console.code_load_segment; }

}  // namespace platform
