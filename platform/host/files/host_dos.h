// How the host's services form DOS's answers: the error codes, the extended error of the last
// failure and the critical errors that the program's handler receives.
#pragma once

#include <cstdint>

#include "dos_answers.h"
#include "platform/dos.h"

namespace platform::host {

// Whether the program's critical-error handler is in force.
bool critical_handler_installed();

// Whether the program's critical-error handler is installed, kept by the host machine.
bool& critical_handler_flag();

// The failure that function 59h tells: the last one a service answered, kept by the host machine.
ExtendedError& last_dos_failure();

// The unit whose driver reports a critical error.
enum class FailingUnit : std::uint8_t { disk, character_device };

// The answer of a failed call with this DOS error code; extended is the cause that function 59h
// reports afterwards, with DOS's class, action and locus for it.
DosStatus answer_dos_error(std::uint16_t error, std::uint16_t extended);
inline DosStatus answer_dos_error(std::uint16_t error) { return answer_dos_error(error, error); }

// The answer of a refusal that DOS's rules settled.
inline DosStatus answer_refusal(const DosRefusal& refusal) {
    return answer_dos_error(refusal.error, refusal.extended);
}

// The answer of a call that met a critical error: error 83 with the driver's code while the
// program's handler is in force, otherwise the plain refusal "access denied" (the host has no
// prompt of its own to ask the user).
DosStatus answer_critical_error(std::uint8_t code, FailingUnit unit);

// Whether a host error means a full disk (a lack of space, a quota, the file size limit): a write
// that meets one answers with the bytes that went in, as DOS's short write on a full disk does.
bool is_space_error(int error);

}  // namespace platform::host
