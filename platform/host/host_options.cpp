// The --help and --version answers, made before any service of the machine is used.
#include "platform/host/host_options.h"

#include <csignal>
#include <cstdio>
#include <string_view>

namespace platform::host {

HostOption read_host_option(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr) {
        return HostOption::none;
    }
    const std::string_view first = argv[1];
    if (first == "--help") {
        return HostOption::help;
    }
    if (first == "--version") {
        return HostOption::version;
    }
    return HostOption::none;
}

int answer_host_option(HostOption option, std::string_view usage_text, std::string_view version_text) {
    const std::string_view text = option == HostOption::help ? usage_text : version_text;
    // A reader that went away must not end the process by a signal: the answer still ends with 0.
    std::signal(SIGPIPE, SIG_IGN);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace platform::host
