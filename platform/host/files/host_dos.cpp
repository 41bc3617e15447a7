#include "files/host_file_state.h"
#include "files/host_dos.h"

#include "console/host_console_output.h"
#include "note/host_failure_causes.h"
#include "signals/host_signals.h"

namespace platform::host {
bool critical_handler_installed() { return critical_handler_flag(); }

DosStatus answer_dos_error(std::uint16_t error, std::uint16_t extended) {
    settle_failure_answer();
    last_dos_failure() = extended_error_for(extended);
    return DosStatus{.error = error, .critical = std::nullopt};
}

DosStatus answer_critical_error(std::uint8_t code, FailingUnit unit) {
    settle_failure_answer();
    const CriticalError critical{.code = code, .character_device = unit == FailingUnit::character_device};
    last_dos_failure() =
        extended_error_for(DosStatus{.error = dos_error::fail_on_critical_error, .critical = critical});
    if (!critical_handler_flag()) {
        return DosStatus{.error = dos_error::access_denied, .critical = std::nullopt};
    }
    return DosStatus{.error = dos_error::fail_on_critical_error, .critical = critical};
}

}  // namespace platform::host

namespace platform {

DosVersion dos_version() {
    host::settle_previous_call();
    host::check_termination_request();
    return DosVersion{.major = 3, .minor = 30};
}

// Not checked for a termination request: the end step asks it after a failed close.
ExtendedError dos_extended_error() {
    host::settle_previous_call();
    return host::last_dos_failure();
}

void install_critical_error_handler() {
    host::settle_previous_call();
    host::install_termination_handlers();
    host::critical_handler_flag() = true;
}

// The end step's last call: the console output still waiting in the process goes out here.
void remove_critical_error_handler() {
    host::settle_previous_call();
    host::critical_handler_flag() = false;
    host::flush_console_output();
}

}  // namespace platform
