#include "blanker/fosmirte.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "blanker/fosmirte_internal.h"
#include "blanker/line_editor.h"
#include "blanker/position_generator.h"
#include "common/program.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failure_note.h"

namespace blanker {

namespace {

// The points of the main routine just past each call of an operation, as a failure report names
// them. They stand in the order of the routine; each call site has its own.
namespace site {
constexpr std::uint16_t clear_prompt_screen = 0x0030;
constexpr std::uint16_t print_question = 0x003E;
constexpr std::uint16_t print_empty_row = 0x0049;
constexpr std::uint16_t read_message = 0x0063;
constexpr std::uint16_t print_row_after_message = 0x006E;
constexpr std::uint16_t print_instruction = 0x007C;
constexpr std::uint16_t set_cycle_colours = 0x00CB;
constexpr std::uint16_t clear_cycle_screen = 0x00D0;
constexpr std::uint16_t place_message = 0x00E8;
constexpr std::uint16_t print_message = 0x00F3;
constexpr std::uint16_t set_clock_colours = 0x0162;
constexpr std::uint16_t place_clock = 0x017A;
constexpr std::uint16_t print_clock = 0x0188;
constexpr std::uint16_t poll_key = 0x01B2;
constexpr std::uint16_t clear_final_screen = 0x01F1;
constexpr std::uint16_t end_step = 0x0203;
}  // namespace site

constexpr std::string_view question = "What is the message to display?";
constexpr std::string_view instruction = "Press 'Q' at any time to end the screen blanker...";

// The message entry: no prompt, and a line end after Enter.
constexpr std::string_view entry_prompt = "";
constexpr EntryEnd entry_end = EntryEnd::line_end;

// The pause counts to this bound in steps of two: 12,500 passes.
constexpr float pause_bound = 25000;
// The clock is written 249 times per display cycle: the counter runs from 1 and wraps at 250.
constexpr float clock_counter_wrap = 250;

// What the program needs for its data: the message, the screen state and a little more.
constexpr std::size_t data_bytes = 4096;

// The program-wide values of the main routine. Its numbers are single-precision reals, as the
// blanker has always held them; every value that occurs is a small whole number.
struct Blanker {
    std::string message;
    float message_length = 0;
    float foreground = 3;
    float background = 0;
    float row = 4;
    float column = 7;
    float clock_counter = 1;
    std::string key_text;
    // Volatile so that the compiler keeps every pass of the start-up pause: the pause is a count
    // of passes, not a timed wait.
    volatile float pause_counter = 1;
    PositionGenerator generator;
};

// The screen operations take whole numbers: each real is rounded to the nearest one first.
int whole_number(float value) { return static_cast<int>(std::lrint(value)); }

void append_two_digits(std::string& text, int value) {
    text += static_cast<char>('0' + value / 10);
    text += static_cast<char>('0' + value % 10);
}

// The time of day to the nearest second as "hh:mm:ss". Half a second before midnight the
// rounding carries into the hours; the clock then shows 00:00:00, the midnight it is closest to,
// rather than an hour 24 that a clock never shows.
std::string time_of_day_text() {
    const platform::TimeOfDay time = platform::dos_time_of_day();
    int hours = time.hours;
    int minutes = time.minutes;
    int seconds = time.seconds;
    if (time.hundredths >= 50) {
        seconds += 1;
        if (seconds == 60) {
            seconds = 0;
            minutes += 1;
            if (minutes == 60) {
                minutes = 0;
                hours += 1;
            }
        }
    }
    if (hours == 24) {
        hours = 0;
    }
    std::string text;
    append_two_digits(text, hours);
    text += ':';
    append_two_digits(text, minutes);
    text += ':';
    append_two_digits(text, seconds);
    return text;
}

}  // namespace

std::string ask_for_message(common::Program& program, TextScreen& screen, const Keyboard& keyboard) {
    common::at_call_site(program, site::clear_prompt_screen);
    clear_screen(screen);
    common::at_call_site(program, site::print_question);
    print_line(screen, question);
    common::at_call_site(program, site::print_empty_row);
    print_line(screen, "");
    common::at_call_site(program, site::read_message);
    std::string message = read_line(screen, keyboard, entry_prompt, entry_end);
    common::at_call_site(program, site::print_row_after_message);
    print_line(screen, "");
    common::at_call_site(program, site::print_instruction);
    print_line(screen, instruction);
    return message;
}

namespace {

void show_blanker(common::Program& program, Blanker& blanker, TextScreen& screen, Keyboard& keyboard) {
    screen = open_text_screen(program.output_is_console);
    keyboard = open_keyboard(program.input_is_console);
    blanker.message = ask_for_message(program, screen, keyboard);

    // Keys pressed during the pause stay in the keyboard buffer for the first polls. Each pass
    // gives up the rest of its time slice, as a program that only counts should where other work
    // shares the processor; where nothing else runs the call returns at once.
    blanker.pause_counter = 1;
    while (blanker.pause_counter <= pause_bound) {
        blanker.pause_counter = blanker.pause_counter + 1;
        platform::release_time_slice();
        blanker.pause_counter = blanker.pause_counter + 1;
    }

    blanker.message_length = static_cast<float>(blanker.message.size());
    blanker.foreground = 3;
    blanker.background = 0;
    blanker.row = 4;
    blanker.column = 7;
    common::at_call_site(program, site::set_cycle_colours);
    set_colours(screen, whole_number(blanker.foreground), whole_number(blanker.background));

    for (;;) {
        common::at_call_site(program, site::clear_cycle_screen);
        clear_screen(screen);
        common::at_call_site(program, site::place_message);
        place_cursor(screen, whole_number(blanker.row), whole_number(blanker.column));
        common::at_call_site(program, site::print_message);
        print_line(screen, blanker.message);
        blanker.clock_counter = 1;

        // The place where the clock stands for the rest of this cycle and the message in the next.
        const Place next = draw_place(blanker.generator, blanker.message_length);
        blanker.row = next.row;
        blanker.column = next.column;

        while (blanker.clock_counter != 0) {
            common::at_call_site(program, site::set_clock_colours);
            set_colours(screen, whole_number(blanker.foreground), whole_number(blanker.background));
            common::at_call_site(program, site::place_clock);
            place_cursor(screen, whole_number(blanker.row), whole_number(blanker.column));
            common::at_call_site(program, site::print_clock);
            print_line(screen, time_of_day_text());
            blanker.clock_counter = blanker.clock_counter + 1;
            if (blanker.clock_counter == clock_counter_wrap) {
                blanker.clock_counter = 0;
            }
            common::at_call_site(program, site::poll_key);
            blanker.key_text = blanker::poll_key(keyboard);
            if (texts_equal(blanker.key_text, "q") || texts_equal(blanker.key_text, "Q")) {
                common::at_call_site(program, site::clear_final_screen);
                clear_screen(screen);
                return;
            }
        }
    }
}

// The program's words about a failure at a call site, for the machine's note beside the report.
platform::FailureWords describe_failure(const common::Program& program, const Blanker& blanker,
                                        std::uint16_t place, int failure_number) {
    using platform::FailureSubject;
    const FailureSubject printing =
        program.output_is_console ? FailureSubject::screen : FailureSubject::standard_output;
    const FailureSubject reading =
        program.input_is_console ? FailureSubject::none : FailureSubject::standard_input;
    switch (place) {
        case site::print_question:
            return {printing, "printing the question", "", ""};
        case site::print_empty_row:
        case site::print_row_after_message:
            return {printing, "printing an empty line", "", ""};
        case site::print_instruction:
            return {printing, "printing the instruction", "", ""};
        case site::print_message:
            return {printing, "printing the message", "", ""};
        case site::print_clock:
            return {printing, "printing the clock", "", ""};
        case site::read_message:
            return {reading, "reading the message", "",
                    failure_number == common::failure::input_past_end && !program.input_is_console
                        ? "the message ends with a carriage return (Enter)"
                        : ""};
        case site::poll_key:
            return {reading, "reading a key", "", ""};
        case site::place_message:
        case site::place_clock: {
            const std::string what = place == site::place_message ? "the message" : "the clock";
            const std::string doing = "placing " + what + " at row " + std::to_string(whole_number(blanker.row)) +
                                      ", column " + std::to_string(whole_number(blanker.column));
            if (blanker.message.size() > 80) {
                return {FailureSubject::screen, doing, "",
                        "the message has " + std::to_string(blanker.message.size()) +
                            " characters and 80 fit on a row"};
            }
            return {FailureSubject::screen, doing, "", "the screen must be at least 80 columns by 20 rows"};
        }
        case site::set_cycle_colours:
        case site::set_clock_colours:
            return {FailureSubject::screen, "setting the colours", "", ""};
        case site::end_step:
            return {FailureSubject::screen, "putting the screen back", "", ""};
        default:
            return {FailureSubject::screen, "clearing the screen", "", ""};
    }
}

}  // namespace

int run_fosmirte() {
    common::Program program;
    program.module_name = "FOSMIRTE";
    program.data_bytes = data_bytes;
    program.end_step_site = site::end_step;
    Blanker blanker;
    TextScreen screen;
    Keyboard keyboard;
    program.describe_failure = [&](std::uint16_t place, int failure_number) {
        return describe_failure(program, blanker, place, failure_number);
    };
    // The end step puts the screen back: the bottom line cleared and the display's cursor shown.
    return common::run_program(
        program, [&] { show_blanker(program, blanker, screen, keyboard); }, [&] { close_text_screen(screen); });
}

}  // namespace blanker
