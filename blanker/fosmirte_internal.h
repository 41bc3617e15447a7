// The blanker program's prompt phase on its own, so that tests can look at the prompt screen
// before the display cycles clear it.
#pragma once

#include <string>

#include "blanker/keyboard_input.h"
#include "blanker/text_screen.h"
#include "common/program.h"

namespace blanker {

// Clears the screen, asks for the message, reads it with the line editor and prints the
// instruction line below it; returns the message. Ends the program with the break report on
// Ctrl+C or Ctrl+Break, and with "Input past end of file" when redirected input ends first.
std::string ask_for_message(common::Program& program, TextScreen& screen, const Keyboard& keyboard);

}  // namespace blanker
