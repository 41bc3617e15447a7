// The host's keyboard buffer over the terminal, as the rest of the host layer reaches it: the
// console's type-ahead services discard it.
#pragma once

#include "platform/keyboard.h"

namespace platform::host {

// How long a key poll that keeps finding no key gives the processor up, on average, waiting on
// the terminal so that a key ends the wait at once: 249 empty polls make about two seconds. The
// waits are taken together, one of poll_slice_ms * polls_per_wait at every polls_per_wait-th empty
// poll, since each wake-up costs the system more than the polls between them.
constexpr int poll_slice_ms = 8;
constexpr int polls_per_wait = 8;

// Throws away the keys typed ahead: those decoded and waiting, the bytes of a key still
// arriving, and what the terminal holds unread.
void discard_typed_keys();

// Puts a key at the end of the keyboard buffer as if it had been typed, for tests, which have no
// terminal to type at; before the keyboard's first use, no terminal is read at all.
void push_typed_key(KeyPress key);

}  // namespace platform::host
