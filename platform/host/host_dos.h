// How the host's services form DOS's answers: the error codes, the extended error of the last
// failure and the critical errors that the program's handler receives.
#pragma once

#include <cstdint>

#include "platform/dos.h"

namespace platform::host {

// DOS reports the cause of a critical error as extended error 13h plus the driver's code.
constexpr std::uint16_t critical_extended_error_base = 0x13;

// Whether the program's critical-error handler is in force.
bool critical_handler_installed();

// The answer of a failed call with this DOS error code; extended is what function 59h reports
// afterwards.
DosStatus answer_dos_error(std::uint16_t error, std::uint16_t extended);
inline DosStatus answer_dos_error(std::uint16_t error) { return answer_dos_error(error, error); }

// The answer of a call that met a critical error: error 83 with the driver's code while the
// program's handler is in force, otherwise the plain refusal "access denied" (the host has no
// prompt of its own to ask the user).
DosStatus answer_critical_error(std::uint8_t code, bool character_device);

}  // namespace platform::host
