// The simulated machine's BIOS keyboard (keyboard.h) and its test controls.
#include "platform/keyboard.h"

#include <string>

#include "platform/sim/keyboard_control.h"
#include "platform/sim/machine.h"
#include "bios_keys.h"

namespace platform::sim {

void push_waiting(KeyPress key) { machine().keyboard.waiting.push_back(key); }

void push_waiting(std::string_view characters) {
    for (const char character : characters) {
        push_waiting(character_key(static_cast<std::uint8_t>(character)));
    }
}

void push_later(KeyPress key) { machine().keyboard.later.push_back(key); }

void push_later(std::string_view characters) {
    for (const char character : characters) {
        push_later(character_key(static_cast<std::uint8_t>(character)));
    }
}

namespace {

// Drops the keys at the head of the buffer that this set of functions discards.
void drop_discarded_keys(SimKeyboard& keyboard, KeyService service) {
    while (!keyboard.waiting.empty() && !key_as_given_by(keyboard.waiting.front(), service)) {
        keyboard.waiting.pop_front();
    }
}

}  // namespace
}  // namespace platform::sim

namespace platform {

using sim::Call;
using sim::log_call;
using sim::machine;

namespace {

// The call log names the function used: 0 for the standard functions, 1 for the enhanced ones.
std::size_t function_set(KeyService service) { return service == KeyService::enhanced ? 1 : 0; }

}  // namespace

std::optional<KeyPress> peek_key(KeyService service) {
    sim::SimKeyboard& keyboard = machine().keyboard;
    log_call(Call{"peek_key", 0, "", function_set(service), 0});
    sim::drop_discarded_keys(keyboard, service);
    if (!keyboard.waiting.empty()) {
        keyboard.empty_peeks = 0;
        return key_as_given_by(keyboard.waiting.front(), service);
    }
    if (!keyboard.later.empty()) {
        // The user types the next key just after the program looked.
        keyboard.empty_peeks = 0;
        keyboard.waiting.push_back(keyboard.later.front());
        keyboard.later.pop_front();
        return std::nullopt;
    }
    if (++keyboard.empty_peeks > keyboard.empty_peek_limit) {
        throw sim::ScriptExhausted{"a key poll found no key " + std::to_string(keyboard.empty_peeks) +
                                   " times in a row, and the test's keys are used up"};
    }
    return std::nullopt;
}

KeyPress read_key(KeyService service) {
    sim::SimKeyboard& keyboard = machine().keyboard;
    log_call(Call{"read_key", 0, "", function_set(service), 0});
    keyboard.empty_peeks = 0;
    for (;;) {
        sim::drop_discarded_keys(keyboard, service);
        if (!keyboard.waiting.empty()) {
            break;
        }
        if (keyboard.later.empty()) {
            throw sim::ScriptExhausted{"a key read waited for a key, and the test's keys are used up"};
        }
        keyboard.waiting.push_back(keyboard.later.front());
        keyboard.later.pop_front();
    }
    const KeyPress key = keyboard.waiting.front();
    keyboard.waiting.pop_front();
    return *key_as_given_by(key, service);
}

std::uint8_t machine_model_byte() { return machine().keyboard.model_byte; }

std::uint8_t keyboard_status_byte() { return machine().keyboard.status_byte; }

}  // namespace platform
