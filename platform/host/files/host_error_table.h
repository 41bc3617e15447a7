// The one table from host errors to DOS's: the answers of the file services and of the walk of a
// path both read it.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::host {

// The DOS error for a host error that has a plain DOS answer (no critical error): ENOENT is a
// file not found, a lack of descriptors or of kernel memory (ENOMEM) too many open files, and so
// on; nothing for an error DOS answers as a critical error or by what the call was doing.
std::optional<std::uint16_t> plain_dos_error(int error);

}  // namespace platform::host
