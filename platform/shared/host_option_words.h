// What the answers to the first argument are on every machine: which option it asks for, the
// arguments a program that runs ignores, and the version text. Each machine's process entry
// (read_host_option, ignored_arguments, answer_host_option) keeps only its own writing of them.
// Included by the one file of each machine that answers the options, which is compiled with
// PROGRAM_VERSION defined.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/host_options.h"

namespace platform::host {

inline HostOption option_of_first_argument(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr) {
        return HostOption::none;
    }
    const std::string_view first = argv[1];
    if (first == "--") {
        return HostOption::none;  // the end of the options: the rest is ignored like any argument
    }
    if (first == "--help" || first == "-h" || first == "/?") {
        return HostOption::help;
    }
    if (first == "--version") {
        return HostOption::version;
    }
    return first.starts_with('-') ? HostOption::unknown : HostOption::none;
}

inline std::span<const char* const> arguments_a_run_ignores(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr) {
        return {};
    }
    const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
    return std::string_view(arguments.front()) == "--" ? arguments.subspan(1) : arguments;
}

// The version line and the copyright and licence lines, the same for every program but its
// name; lines end in a line feed.
inline std::string version_text(std::string_view program_name) {
    return std::string(program_name) + " (dosprograms) " PROGRAM_VERSION
                                       "\n"
                                       "Copyright (C) 2026 the QUARNELD and FOSMIRTE authors\n"
                                       "License MIT: <https://opensource.org/licenses/MIT>\n"
                                       "This is free software: you are free to change and redistribute it.\n"
                                       "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace platform::host
