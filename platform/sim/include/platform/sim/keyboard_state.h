// State of the simulated machine's BIOS keyboard.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/keyboard.h"

namespace platform::sim {

struct SimKeyboard {
    // Keys already in the BIOS keyboard buffer, oldest first.
    std::deque<KeyPress> waiting;
    // Keys the user types later: each one arrives in the buffer only when the program asks for a
    // key (peeks or reads) and finds the buffer empty. A read with neither left throws
    // ScriptExhausted.
    std::deque<KeyPress> later;
    std::uint8_t model_byte = 0xFC;   // an AT-class machine
    std::uint8_t status_byte = 0x10;  // an enhanced keyboard is present
};

}  // namespace platform::sim
