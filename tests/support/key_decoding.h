// The host key decoder driven as the host keyboard drives it, for the tests: pieces of input that
// each arrive in a read of their own, with the escape timeout passing after each.
#pragma once

#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/keyboard/host_key_decoder.h"

namespace platform::host {

inline std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every key the pieces hold, as the host keyboard takes them when each piece arrives in a read of
// its own and a pause longer than the escape timeout follows it: a sequence still incomplete at
// the end of a piece is finished as the timeout finishes it, and the rest of a sequence it leaves
// is dropped from the next piece on.
inline std::vector<KeyPress> decode_pieces(const KeyDecoder& decoder, const std::vector<std::string>& pieces) {
    std::vector<KeyPress> keys;
    SequenceState rest;
    for (const std::string& piece : pieces) {
        auto input = bytes_of(piece);
        while (!input.empty()) {
            DecodedKey result = decode_key(decoder, input, MoreInput::may_follow, rest);
            if (result.outcome == DecodeOutcome::incomplete) {
                result = decode_key(decoder, input, MoreInput::none, rest);
            }
            EXPECT_NE(result.outcome, DecodeOutcome::incomplete);
            // Each step takes bytes, or ends the rest of a sequence before a byte that is no part of it.
            EXPECT_TRUE(result.length > 0 ||
                        (rest.form != SequenceForm::none && result.rest.form == SequenceForm::none));
            if (result.outcome == DecodeOutcome::incomplete) {
                break;
            }
            if (result.outcome == DecodeOutcome::key) {
                keys.push_back(result.key);
                keys.insert(keys.end(), result.then.begin(), result.then.end());
            }
            rest = result.rest;
            input = input.subspan(result.length);
        }
    }
    return keys;
}

// Every key the input holds, arriving in one read.
inline std::vector<KeyPress> decode_all(const KeyDecoder& decoder, const std::string& text) {
    return decode_pieces(decoder, {text});
}

}  // namespace platform::host
