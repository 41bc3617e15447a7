// The Windows machine as one object: built by the process entry's first call, taken down by its
// last, and DOS's own answers (version, extended error, critical errors).
#include <memory>

#include "platform/dos.h"
#include "platform/host/host_machine_run.h"
#include "platform/host/host_options.h"
#include "host_option_words.h"
#include "outside_text.h"
#include "win_machine.h"

namespace platform::win {
namespace {

// The one machine of the process. Only this slot is static; the machine's life runs from its
// building to its taking down, both inside main.
std::unique_ptr<Machine> the_machine;

}  // namespace

Machine& machine() {
    if (!the_machine) {
        build_machine();
    }
    return *the_machine;
}

void build_machine() {
    the_machine = std::make_unique<Machine>();
    set_up_standard_handles(the_machine->files);
    WinConsole& console = the_machine->console;
    console.output = GetStdHandle(STD_OUTPUT_HANDLE);
    console.output_is_console = is_console_handle(console.output);
}

// In the order that puts the user's console back first: the screen as it was left, the keyboard's
// modes, then the output still waiting, then the files, as DOS closes them at a program's end.
void take_down_machine() {
    if (!the_machine) {
        return;
    }
    end_screen();
    end_keyboard();
    end_console();
    close_all_files(the_machine->files);
    the_machine.reset();
}

DosStatus answer_dos_error(std::uint16_t error, std::uint16_t extended) {
    machine().files.last_failure = extended_error_for(extended);
    return DosStatus{.error = error, .critical = std::nullopt};
}

DosStatus answer_critical(std::uint8_t code, bool character_device) {
    WinFiles& files = machine().files;
    const CriticalError critical{.code = code, .character_device = character_device};
    files.last_failure =
        extended_error_for(DosStatus{.error = dos_error::fail_on_critical_error, .critical = critical});
    if (!files.critical_handler) {
        return DosStatus{.error = dos_error::access_denied, .critical = std::nullopt};
    }
    return DosStatus{.error = dos_error::fail_on_critical_error, .critical = critical};
}

DosStatus answer_not_ready() { return answer_critical(critical_code::not_ready, true); }

}  // namespace platform::win

namespace platform {

DosVersion dos_version() {
    win::check_termination_request();
    return DosVersion{.major = 3, .minor = 30};
}

ExtendedError dos_extended_error() { return win::machine().files.last_failure; }

void install_critical_error_handler() {
    win::install_control_handler();
    win::machine().files.critical_handler = true;
}

// The end step's last call: the console output still waiting and the screen's last changes go
// out here.
void remove_critical_error_handler() {
    win::machine().files.critical_handler = false;
    win::flush_console_output();
    win::present_screen();
}

}  // namespace platform

namespace platform::host {

namespace {

constexpr int exit_usage_error = 2;
constexpr int exit_write_error = 1;

bool write_all(HANDLE handle, std::string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        if (WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) == 0 ||
            written == 0) {
            return false;
        }
        text.remove_prefix(written);
    }
    return true;
}

}  // namespace

// The Windows machine lives for as long as the process entry's run: built first in main, taken
// down (the console put back, the files closed) before main returns.
struct HostMachine {};

HostMachineRun::HostMachineRun() { win::build_machine(); }

HostMachineRun::~HostMachineRun() { win::take_down_machine(); }

void reset_host_machine() {
    win::take_down_machine();
    win::build_machine();
}

HostOption read_host_option(int argc, const char* const* argv) { return option_of_first_argument(argc, argv); }

int answer_host_option(HostOption option, std::string_view argument, const HostOptionTexts& texts) {
    const std::string name(texts.program_name);
    if (option == HostOption::unknown) {
        const std::string lines = name + ": unrecognized option " +
                                  shown_on_terminal(argument, TerminalText::utf8, Quoting::always) + "\r\nTry '" +
                                  name + " --help' for more information.\r\n";
        (void)write_all(GetStdHandle(STD_ERROR_HANDLE), lines);
        return exit_usage_error;
    }
    if (option == HostOption::none) {
        return 0;
    }
    std::string text;
    const std::string answer = option == HostOption::help ? std::string(texts.usage) : version_text(name);
    for (const char byte : answer) {
        text += byte == '\n' ? std::string_view("\r\n") : std::string_view(&byte, 1);
    }
    if (!write_all(GetStdHandle(STD_OUTPUT_HANDLE), text)) {
        (void)write_all(GetStdHandle(STD_ERROR_HANDLE), name + ": write error\r\n");
        return exit_write_error;
    }
    return 0;
}

std::span<const char* const> ignored_arguments(int argc, const char* const* argv) {
    return arguments_a_run_ignores(argc, argv);
}

}  // namespace platform::host
