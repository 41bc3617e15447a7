// The grammar of the sequences a terminal sends that begin with Esc: one byte at a time, so that
// the key decoder and the dropping of a long or paused sequence's rest follow the same rule.
#include "terminal/host_terminal_sequences.h"

namespace platform::host {

namespace {

constexpr std::uint8_t bell_byte = 0x07;
constexpr std::uint8_t cancel_byte = 0x18;      // CAN: ends a string, as terminals take it
constexpr std::uint8_t substitute_byte = 0x1A;  // SUB: likewise
constexpr std::uint8_t escape_byte = 0x1B;

// What one byte does to a sequence under way.
enum class Step : std::uint8_t {
    goes_on,             // the byte belongs to it and more is to come
    ends_with_it,        // the byte belongs to it and is its last
    ends_before_it,      // the byte has no place in it: it ended before the byte
    ends_before_escape,  // the Esc before this byte was no end mark: it ended before that Esc
};

bool is_between(std::uint8_t byte, std::uint8_t low, std::uint8_t high) { return byte >= low && byte <= high; }

// A final byte of a control sequence or a single shift: "@" to "~".
bool is_final(std::uint8_t byte) { return is_between(byte, 0x40, 0x7E); }

// Parameter bytes ("0" to "?") and intermediate bytes (space to "/"), in any order: terminals keep
// them in that order, and a stray one in between is still no key.
bool is_parameter_or_intermediate(std::uint8_t byte) { return is_between(byte, 0x20, 0x3F); }

Step advance_control(SequenceState& state, std::uint8_t byte) {
    if (state.fresh) {
        state.fresh = false;
        if (byte == '[') {
            state.form = SequenceForm::linux_function;
            return Step::goes_on;
        }
        if (byte == 'M' && state.x10_reports) {
            state.form = SequenceForm::x10_mouse;
            state.values_left = 3;
            return Step::goes_on;
        }
    }
    if (is_parameter_or_intermediate(byte)) {
        return Step::goes_on;
    }
    return is_final(byte) ? Step::ends_with_it : Step::ends_before_it;
}

// A value of an X10 mouse report is any one byte (32 plus the button, column or row), or two
// where they make a two-byte UTF-8 character (the coordinates of mode 1005, past column 95).
// Once "Esc [ M" has come, its three values belong to it whatever comes between.
Step advance_x10_mouse(SequenceState& state, std::uint8_t byte) {
    if (state.value_may_go_on) {
        state.value_may_go_on = false;
        if (is_between(byte, 0x80, 0xBF)) {
            return state.values_left == 0 ? Step::ends_with_it : Step::goes_on;
        }
        if (state.values_left == 0) {
            return Step::ends_before_it;
        }
    }
    --state.values_left;
    if (is_between(byte, 0xC2, 0xDF)) {
        state.value_may_go_on = true;
        return Step::goes_on;
    }
    return state.values_left == 0 ? Step::ends_with_it : Step::goes_on;
}

// The text of a string: the printable bytes and every byte beyond ASCII (UTF-8 text in a window
// title). The bell ends it, so do CAN and SUB, which cancel it; an Esc begins its end mark. Any
// other control byte has no place in what terminals answer: it ends the string and acts as the
// key it is, so that Enter or Ctrl+C typed after Alt with P, ], _, ^ or X still act.
Step advance_string(SequenceState& state, std::uint8_t byte) {
    if (byte == bell_byte || byte == cancel_byte || byte == substitute_byte) {
        return Step::ends_with_it;
    }
    if (byte == escape_byte) {
        state.form = SequenceForm::string_escape;
        return Step::goes_on;
    }
    const bool text = is_between(byte, 0x20, 0x7E) || byte >= 0x80;
    return text ? Step::goes_on : Step::ends_before_it;
}

Step advance(SequenceState& state, std::uint8_t byte) {
    switch (state.form) {
        case SequenceForm::control:
            return advance_control(state, byte);
        case SequenceForm::single_shift:
            if (is_between(byte, '0', '9')) {
                return Step::goes_on;
            }
            return is_final(byte) ? Step::ends_with_it : Step::ends_before_it;
        case SequenceForm::linux_function:
            return is_final(byte) ? Step::ends_with_it : Step::ends_before_it;
        case SequenceForm::x10_mouse:
            return advance_x10_mouse(state, byte);
        case SequenceForm::string:
            return advance_string(state, byte);
        case SequenceForm::string_escape:
            return byte == '\\' ? Step::ends_with_it : Step::ends_before_escape;
        case SequenceForm::none:
            break;
    }
    return Step::ends_before_it;
}

}  // namespace

SequenceState begin_sequence(std::uint8_t introducer, bool x10_reports) {
    SequenceState state;
    switch (introducer) {
        case '[':
            state.form = SequenceForm::control;
            state.fresh = true;
            state.x10_reports = x10_reports;
            break;
        case 'O':
            state.form = SequenceForm::single_shift;
            break;
        case 'P':  // device control string
        case ']':  // operating system command
        case '_':  // application program command
        case '^':  // privacy message
        case 'X':  // start of string
            state.form = SequenceForm::string;
            break;
        default:
            break;
    }
    return state;
}

SequenceScan scan_sequence(SequenceState state, std::span<const std::uint8_t> input, bool more_may_follow) {
    using Outcome = SequenceScan::Outcome;
    std::size_t escape_at = input.size();  // where this run's Esc inside a string stands
    for (std::size_t at = 0; at < input.size(); ++at) {
        const bool in_string = state.form == SequenceForm::string;
        switch (advance(state, input[at])) {
            case Step::goes_on:
                if (in_string && state.form == SequenceForm::string_escape) {
                    escape_at = at;
                }
                continue;
            case Step::ends_with_it:
                return {Outcome::complete, at + 1, state};
            case Step::ends_before_it:
                return {Outcome::broken, at, state};
            case Step::ends_before_escape:
                return {Outcome::broken, at == 0 ? 0 : at - 1, state};
        }
    }
    if (state.form == SequenceForm::string_escape && escape_at + 1 == input.size() && more_may_follow) {
        // The Esc may be the start of the end mark or of what comes next: it waits.
        state.form = SequenceForm::string;
        return {Outcome::going_on, escape_at, state};
    }
    return {Outcome::going_on, input.size(), state};
}

}  // namespace platform::host
