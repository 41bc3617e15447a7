// The mouse reports of a terminal, told apart from keys (host_mouse_reports.cpp).
#pragma once

#include <optional>
#include <span>

#include "host_key_decoder.h"

namespace platform::host {

// A mouse report, which a terminal left in a mouse mode sends for a click, a release, a wheel or
// a move, in its X10, SGR or urxvt form: dropped whole, since none is a key; incomplete while it
// may still be arriving. Nothing when the input is not a mouse report. A terminal whose own key
// string is "Esc [ M" (F1 on some consoles) keeps that key.
std::optional<DecodedKey> decode_mouse_report(const KeyDecoder& decoder, std::span<const std::uint8_t> input,
                                              MoreInput more);

}  // namespace platform::host
