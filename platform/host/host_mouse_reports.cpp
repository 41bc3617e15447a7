// The mouse reports a terminal left in a mouse mode sends: recognised so that the key decoder
// drops each whole instead of reading its bytes as keys.
#include "host_mouse_reports.h"

#include <algorithm>

namespace platform::host {

namespace {

constexpr std::uint8_t escape_byte = 0x1B;

// A report this long without its final byte is garbage, not a report still arriving.
constexpr std::size_t longest_sequence = 32;

DecodedKey dropped(std::size_t length) { return DecodedKey{DecodeOutcome::dropped, length, {}, {}}; }

DecodedKey incomplete() { return DecodedKey{DecodeOutcome::incomplete, 0, {}, {}}; }

// The length of one value of an X10 mouse report from the byte at `at`: one byte, or two where
// they make a two-byte UTF-8 character (the terminal's UTF-8 coordinates, for columns and rows
// past 95); nothing while its bytes have not all arrived.
std::optional<std::size_t> x10_value_length(std::span<const std::uint8_t> input, std::size_t at, MoreInput more) {
    if (at >= input.size()) {
        return std::nullopt;
    }
    if (input[at] < 0xC2 || input[at] > 0xDF) {
        return 1;
    }
    if (at + 1 >= input.size()) {
        return more == MoreInput::may_follow ? std::nullopt : std::optional<std::size_t>{1};
    }
    return input[at + 1] >= 0x80 && input[at + 1] <= 0xBF ? 2 : 1;
}

// "Esc [ M Cb Cx Cy": the X10 and normal mouse reports, three values after the introducer.
std::optional<DecodedKey> decode_x10_mouse_report(std::span<const std::uint8_t> input, MoreInput more) {
    std::size_t at = 3;
    for (int value = 0; value < 3; ++value) {
        const std::optional<std::size_t> length = x10_value_length(input, at, more);
        if (!length) {
            // Cut short: the rest may still come; without it, what came is dropped.
            return more == MoreInput::may_follow ? incomplete() : dropped(input.size());
        }
        at += *length;
    }
    return dropped(at);
}

// "Esc [ < Cb ; Cx ; Cy M" (a press) or "... m" (a release), the SGR mouse reports, and
// "Esc [ Cb ; Cx ; Cy M", the urxvt ones: decimal values, so that no coordinate is ever too large.
std::optional<DecodedKey> decode_decimal_mouse_report(std::span<const std::uint8_t> input, MoreInput more) {
    const bool sgr = input[2] == '<';
    std::size_t at = sgr ? 3 : 2;
    int separators = 0;
    bool digits = false;
    for (; at < input.size() && at < longest_sequence; ++at) {
        const std::uint8_t byte = input[at];
        if (byte >= '0' && byte <= '9') {
            digits = true;
        } else if (byte == ';') {
            ++separators;
        } else {
            break;
        }
    }
    if (at == input.size()) {
        if (sgr && more == MoreInput::may_follow && at < longest_sequence) {
            return incomplete();
        }
        // An urxvt report cannot be told from a key still arriving until its final byte; the
        // common path of the control sequences waits for it.
        return sgr ? std::optional<DecodedKey>{dropped(at)} : std::nullopt;
    }
    const std::uint8_t final_byte = input[at];
    const bool report = digits && separators == 2 && (final_byte == 'M' || (sgr && final_byte == 'm'));
    if (!report) {
        return std::nullopt;
    }
    return dropped(at + 1);
}

}  // namespace

// A mouse report, which a terminal left in a mouse mode sends for a click, a release, a wheel
// or a move: recognised in its X10, SGR and urxvt forms and dropped whole, since none is a key.
// Nothing when the input is not a mouse report. A terminal whose own key string is "Esc [ M"
// (F1 on some consoles) keeps that key.
std::optional<DecodedKey> decode_mouse_report(const KeyDecoder& decoder, std::span<const std::uint8_t> input,
                                              MoreInput more) {
    if (input.size() < 3 || input[0] != escape_byte || input[1] != '[') {
        return std::nullopt;
    }
    if (input[2] == 'M') {
        const bool key_of_the_terminal = std::any_of(decoder.strings.begin(), decoder.strings.end(),
                                                     [](const KeyString& s) { return s.bytes == "\x1b[M"; });
        return key_of_the_terminal ? std::nullopt : decode_x10_mouse_report(input, more);
    }
    if (input[2] == '<' || (input[2] >= '0' && input[2] <= '9')) {
        return decode_decimal_mouse_report(input, more);
    }
    return std::nullopt;
}

}  // namespace platform::host
