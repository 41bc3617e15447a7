// The answers to the first argument, made before any service of the machine is used.
#include "platform/host/host_options.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include "host_system_calls.h"

namespace platform::host {

namespace {

constexpr int exit_usage_error = 2;
constexpr int exit_write_error = 1;

// The version line and the copyright and licence lines, the same for every program but its name.
std::string version_text(std::string_view program_name) {
    return std::string(program_name) + " (dosprograms) " PROGRAM_VERSION
                                       "\n"
                                       "Copyright (C) 2026 the QUARNELD and FOSMIRTE authors\n"
                                       "License MIT: <https://opensource.org/licenses/MIT>\n"
                                       "This is free software: you are free to change and redistribute it.\n"
                                       "There is NO WARRANTY, to the extent permitted by law.\n";
}

// Writes all of the text, or returns the host's error number of the write that refused it.
int write_text(int fd, std::string_view text) {
    return write_all(fd, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}).error;
}

}  // namespace

HostOption read_host_option(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr) {
        return HostOption::none;
    }
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h" || first == "/?") {
        return HostOption::help;
    }
    if (first == "--version") {
        return HostOption::version;
    }
    if (first.starts_with('-')) {
        return HostOption::unknown;
    }
    return HostOption::none;
}

int answer_host_option(HostOption option, std::string_view argument, const HostOptionTexts& texts) {
    const std::string name(texts.program_name);
    if (option == HostOption::unknown) {
        const std::string lines = name + ": unrecognized option '" + std::string(argument) + "'\nTry '" + name +
                                  " --help' for more information.\n";
        (void)write_text(STDERR_FILENO, lines);
        return exit_usage_error;
    }
    if (option == HostOption::none) {
        return 0;
    }
    // A reader that went away must not end the process by a signal: the refused write is told
    // on standard error instead.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string text = option == HostOption::help ? std::string(texts.usage) : version_text(name);
    if (const int error = write_text(STDOUT_FILENO, text); error != 0) {
        const std::string line = name + ": write error: " + std::strerror(error) + "\n";
        (void)write_text(STDERR_FILENO, line);
        return exit_write_error;
    }
    return 0;
}

}  // namespace platform::host
