// The blanker program: asks for a one-line message, then keeps the screen dark but for that
// message and the clock, which move to new places, until q or Q is pressed.
#pragma once

namespace blanker {

// One whole run of the program, from start-up to the end step. Returns the exit code.
int run_fosmirte();

}  // namespace blanker
