// The words a program answers on the host before its run starts: --help, -h or /? and --version
// as the first argument of the command line, and any other first argument that looks like an
// option, which is refused so that a typo never runs the job. For the programs' process entries
// (main.cpp) only: the programs themselves never see the host.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace platform::host {

enum class HostOption : std::uint8_t { none, help, version, unknown };

// The texts of one program's answers.
struct HostOptionTexts {
    std::string_view program_name;  // "quarneld"
    std::string_view usage;         // the usage text, ending in a line feed
};

// Reads the first argument: "--help", "-h" and "/?" ask for the usage text and "--version" for
// the version; "--" ends the options; any other first argument that begins with "-" is an unknown
// option; anything else, and no argument at all, is no option, so the program runs and ignores
// its command tail.
HostOption read_host_option(int argc, const char* const* argv);

// Answers the option, touching no file and no terminal mode, and gives the exit code: the usage
// text or the version (built from the program's name) on standard output and 0, or 1 with a word on standard error when standard
// output refuses them (also when it was closed); for an unknown option a line that names it,
// shown as outside text is, and points to --help on standard error, and 2.
int answer_host_option(HostOption option, std::string_view argument, const HostOptionTexts& texts);

// The arguments a program that runs ignores: all of them, but a first "--".
std::span<const char* const> ignored_arguments(int argc, const char* const* argv);

}  // namespace platform::host
