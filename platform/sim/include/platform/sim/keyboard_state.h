// State of the simulated machine's BIOS keyboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/keyboard.h"

namespace platform::sim {

struct SimKeyboard {
    // Keys already in the BIOS keyboard buffer, oldest first.
    std::deque<KeyPress> waiting;
    // Keys the user types later: each one arrives in the buffer only when the program asks for a
    // key and finds the buffer empty. A peek that finds it empty still answers that no key waits
    // (the key comes just after it looked); a read takes the key that arrives. A read with
    // neither left throws ScriptExhausted.
    std::deque<KeyPress> later;
    std::uint8_t model_byte = 0xFC;   // an AT-class machine
    std::uint8_t status_byte = 0x10;  // an enhanced keyboard is present
    // Peeks in a row that found no key and none left to come; one more than the limit throws
    // ScriptExhausted, so that a program polling for a key that never comes ends its test.
    std::size_t empty_peeks = 0;
    std::size_t empty_peek_limit = 100000;
};

}  // namespace platform::sim
