// Control of the simulated keyboard, for tests only: keys as the BIOS gives them, and scripts of
// keys that are waiting now or typed later. The model byte, the status byte and the limit of
// empty peeks are fields of machine().keyboard to set directly.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/keyboard.h"

namespace platform::sim {

// Keys as the BIOS keyboard functions give them (character code, scan code).
namespace keys {
constexpr KeyPress enter{13, scan::enter};
constexpr KeyPress escape{27, scan::escape};
constexpr KeyPress backspace{8, scan::backspace};
constexpr KeyPress tab{9, scan::tab};
constexpr KeyPress shift_tab{0, scan::tab};
constexpr KeyPress ctrl_break{0, 0};
constexpr KeyPress ctrl_2{0, scan::ctrl_2};
// The keys of the keypad (character 0); the grey keys of an enhanced keyboard follow below.
constexpr KeyPress left{0, scan::left};
constexpr KeyPress right{0, scan::right};
constexpr KeyPress up{0, scan::up};
constexpr KeyPress down{0, scan::down};
constexpr KeyPress home{0, scan::home};
constexpr KeyPress end{0, scan::end};
constexpr KeyPress page_up{0, scan::page_up};
constexpr KeyPress page_down{0, scan::page_down};
constexpr KeyPress insert{0, scan::insert};
constexpr KeyPress del{0, scan::del};
constexpr KeyPress ctrl_left{0, scan::ctrl_left};
constexpr KeyPress ctrl_right{0, scan::ctrl_right};
constexpr KeyPress ctrl_home{0, scan::ctrl_home};
constexpr KeyPress ctrl_end{0, scan::ctrl_end};
constexpr KeyPress ctrl_page_down{0, scan::ctrl_page_down};
constexpr KeyPress grey_left{grey_key_character, scan::left};
constexpr KeyPress grey_right{grey_key_character, scan::right};
constexpr KeyPress grey_insert{grey_key_character, scan::insert};
constexpr KeyPress grey_del{grey_key_character, scan::del};
constexpr KeyPress f1{0, scan::f1};
constexpr KeyPress f10{0, scan::f10};
constexpr KeyPress f11{0, scan::f11};
constexpr KeyPress f12{0, scan::f12};
constexpr KeyPress shift_f1{0, scan::shift_f1};
constexpr KeyPress alt_x{0, 0x2D};
constexpr KeyPress alt_1{0, scan::alt_1};
constexpr KeyPress keypad_enter{13, keypad_scan};
constexpr KeyPress keypad_slash{'/', keypad_scan};
}  // namespace keys

// A key that types this character with its code and no scan code, as Alt and the keypad digits
// give it; control codes too (Ctrl+C is the character 3).
constexpr KeyPress character_key(std::uint8_t character) { return KeyPress{character, 0}; }

// Puts keys into the BIOS keyboard buffer now, after those already there.
void push_waiting(KeyPress key);
void push_waiting(std::string_view characters);

// Adds keys that the user types later, one arriving each time the program finds the buffer
// empty.
void push_later(KeyPress key);
void push_later(std::string_view characters);

}  // namespace platform::sim
