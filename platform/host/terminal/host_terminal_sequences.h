// The grammar of what a terminal sends that begins with Esc and is not typed text: control
// sequences (Esc [, which also carry the SGR and urxvt mouse reports, bracketed paste marks, focus
// events and the answers to queries), single shifts (Esc O), strings (Esc P, Esc ], Esc _, Esc ^,
// Esc X, ended by Esc \ or the bell) and the X10 mouse reports (Esc [ M and three values). It
// tells where each ends, byte by byte, so that a sequence of any length, however its bytes are
// spread over reads, is taken whole (host_terminal_sequences.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::host {

// The most bytes of a sequence that are kept to be read as a key or dropped in one piece; the
// rest of a longer one is dropped as it comes, so that memory stays bounded.
constexpr std::size_t longest_kept_sequence = 256;

enum class SequenceForm : std::uint8_t {
    none,            // no sequence begun or under way
    control,         // Esc [: parameter and intermediate bytes up to a final byte
    single_shift,    // Esc O: modifier digits, then one final byte
    linux_function,  // Esc [ [: one letter follows (the Linux console's F1 to F5)
    x10_mouse,       // Esc [ M: three values, of one byte or of two as UTF-8
    string,          // Esc P, Esc ], Esc _, Esc ^, Esc X: text up to Esc \ or the bell
    string_escape,   // an Esc taken inside a string: a "\" after it is the rest of its end
};

// How far a sequence has come.
struct SequenceState {
    SequenceForm form = SequenceForm::none;
    bool fresh = false;            // control: no byte after "Esc [" yet
    bool x10_reports = true;       // control: "Esc [ M" begins a mouse report, not a key
    std::uint8_t values_left = 0;  // x10_mouse: values not yet begun
    bool value_may_go_on = false;  // x10_mouse: the last byte may begin a two-byte UTF-8 value

    bool operator==(const SequenceState&) const = default;
};

// The state after Esc and the byte that follows it; form none when the two begin no sequence
// (Esc with a key is Alt with that key). A terminal whose own key string is "Esc [ M" sends no
// X10 reports that could be told from it: x10_reports is then false.
SequenceState begin_sequence(std::uint8_t introducer, bool x10_reports);

// Where a run of bytes leaves a sequence under way.
struct SequenceScan {
    enum class Outcome : std::uint8_t {
        complete,  // it ended with its final byte or its end mark, the last byte taken
        broken,    // a byte that has no place in it came: it ends before that byte
        going_on,  // the bytes ran out with the sequence still under way
    } outcome = Outcome::going_on;
    std::size_t length = 0;  // bytes of the input that belong to the sequence
    SequenceState state;     // where it stands after them, for going_on
};

// Reads the bytes as the continuation of a sequence in the given state. An Esc inside a string
// ends it: with "\" after it, the two are its end mark; before any other byte, the string ends
// before the Esc, which begins what comes next. An Esc that is the last byte is not taken while
// more bytes may follow; once none can, it is taken as the string's end.
SequenceScan scan_sequence(SequenceState state, std::span<const std::uint8_t> input, bool more_may_follow);

}  // namespace platform::host
