// Turns the bytes that a terminal sends for its keys into the PC's key events, without touching
// the terminal: the host keyboard feeds it what it reads, tests feed it tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/host_character_set.h"
#include "keyboard/host_pc_keys.h"
#include "terminal/host_terminal_sequences.h"
#include "platform/keyboard.h"

namespace platform::host {

// What a typed character becomes that code page 437 lacks and that has no close plain form
// there, and typed bytes that are no character of the terminal's set (a byte beyond ASCII under
// the C locale, a lone lead byte): Ctrl+G, the bell, which the line editor refuses with a beep
// like every refused key, so that nothing typed is dropped without a sign.
constexpr KeyPress refused_character_key{7, 0x22};

// How long a lone Esc, or Esc with the byte after it, may wait for the next byte before the bytes
// are taken as typed (the Esc key, Alt with a key). A sequence that has come further waits for its
// end however long the pause.
constexpr int escape_timeout_ms = 30;

// One key string of the terminal, as terminfo gives it, and the PC key it stands for; nothing
// for a key that the PC's BIOS puts into no buffer.
struct KeyString {
    std::string capability;  // the terminfo name it came from: "kcub1", "kLFT5"
    std::string bytes;
    std::optional<KeyPress> key;
};

// The terminal's own key strings. Those of xterm-like terminals are also understood without
// them.
struct KeyDecoder {
    std::vector<KeyString> strings;
    // The set typed characters come in; none for UTF-8.
    std::shared_ptr<const CharacterSet> characters;
};

// Looks up one terminfo string capability by its name (standard or extended); nothing when the
// terminal lacks it.
using TerminfoLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Builds the decoder from the terminal's key strings: the cursor keys, Home, End, PgUp, PgDn,
// Ins, Del, F1 to F63, Shift+Tab, keypad Enter and the extended names with modifiers (kLFT5 and
// the like). Strings that do not begin with Esc are left out: single control bytes keep their
// PC meaning.
KeyDecoder make_key_decoder(const TerminfoLookup& lookup);

// Whether more bytes can still arrive for a sequence that has begun: they can right after a
// read, and no longer once the escape timeout has passed.
enum class MoreInput : std::uint8_t { may_follow, none };

enum class DecodeOutcome : std::uint8_t {
    key,         // the input begins with a key
    dropped,     // the input begins with bytes that give no key (a sequence, or the rest of one)
    incomplete,  // the input is the beginning of a sequence that is not complete yet
};

struct DecodedKey {
    DecodeOutcome outcome = DecodeOutcome::incomplete;
    std::size_t length = 0;  // bytes of the input taken by the key or the dropped bytes
    KeyPress key;
    // The keys that follow it, for a typed character whose closest form in code page 437 is
    // several characters (an ellipsis is three full stops).
    std::vector<KeyPress> then;
    // The sequence whose rest is still to come and to be dropped as it comes: one cut off by a
    // pause after its first bytes, or longer than longest_kept_sequence. Form none: no such rest.
    SequenceState rest;
};

// Decodes the first key of the input: a terminfo key string, an xterm key sequence (CSI and SS3
// with the modifier parameter), Esc followed by a key for Alt, a control byte, or a character of
// the decoder's set (UTF-8 unless it names another) as its code page 437 byte, or its closest form
// there (a dash as "-"), or else as refused_character_key. Every other sequence a terminal sends
// (answers to queries, mouse reports, paste marks) is dropped whole. The rest is the one a
// previous result left to come; its bytes are dropped first (a result of length 0 tells that it
// has ended).
DecodedKey decode_key(const KeyDecoder& decoder, std::span<const std::uint8_t> input, MoreInput more,
                      const SequenceState& rest = {});

}  // namespace platform::host

namespace platform::host {

// The terminfo names of the key strings make_key_decoder asks for, which the table of a terminal's
// entry reads (host_terminal_terminfo.h).
std::vector<std::string> key_capability_names();

// Looks up key strings in the table of the terminfo entry loaded now (load_terminfo).
std::optional<std::string> current_terminal_string(std::string_view name);

}  // namespace platform::host
