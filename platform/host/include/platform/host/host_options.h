// The two words a program answers on the host before its run starts: --help and --version as the
// first argument of the command line. For the programs' process entries (main.cpp) only: the
// programs themselves never see the host.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::host {

enum class HostOption : std::uint8_t { none, help, version };

// Reads the first argument: exactly "--help" or "--version" asks for that text; anything else,
// and no argument at all, is no option, so the program runs and ignores its command tail.
HostOption read_host_option(int argc, const char* const* argv);

// Writes the usage text or the version line to standard output, touching no file and no
// terminal mode, and gives the exit code, 0. A closed or full output loses the text quietly.
int answer_host_option(HostOption option, std::string_view usage_text, std::string_view version_text);

}  // namespace platform::host
