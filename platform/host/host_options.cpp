// The answers to the first argument, made before any service of the machine is used.
#include "platform/host/host_options.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include "terminal/host_character_set.h"
#include "console/host_console_output.h"
#include "host_option_words.h"
#include "outside_text.h"
#include "host_system_calls.h"

namespace platform::host {

namespace {

constexpr int exit_usage_error = 2;
constexpr int exit_write_error = 1;

// Writes all of the text, or returns the host's error number of the write that refused it. A
// standard descriptor closed at start refuses it as the closed descriptor would.
int write_text(int fd, std::string_view text) {
    if (standard_descriptor_closed_at_start(fd)) {
        return EBADF;
    }
    return write_all(fd, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}).error;
}

}  // namespace

HostOption read_host_option(int argc, const char* const* argv) { return option_of_first_argument(argc, argv); }

int answer_host_option(HostOption option, std::string_view argument, const HostOptionTexts& texts) {
    const std::string name(texts.program_name);
    if (option == HostOption::unknown) {
        const std::string lines = name + ": unrecognized option " +
                                  shown_on_terminal(argument, terminal_text(), Quoting::always) + "\nTry '" +
                                  name + " --help' for more information.\n";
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

std::span<const char* const> ignored_arguments(int argc, const char* const* argv) {
    return arguments_a_run_ignores(argc, argv);
}

}  // namespace platform::host
