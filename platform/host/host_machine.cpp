/*
 * Gives the host layer's services their shared state: one HostMachine, owned by the HostMachineRun
 * in force and reached through accessors that return references into it. Each accessor goes
 * through host_machine(), which aborts the process when no machine is set, so a run must be
 * constructed before the first service call. Such references die with the machine and must not be
 * kept across reset_host_machine() or the run's end.
 */
#include "host_machine.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/host/host_machine_run.h"

namespace platform::host {

namespace {

// The run in force. A plain pointer, set and cleared by HostMachineRun: nothing is built or
// destroyed before or after main.
HostMachineRun* run_in_force = nullptr;
// Kept beside the owning unique_ptr, whose reset() empties itself before deleting: this pointer
// still leads to the machine while its members are destroyed.
HostMachine* machine_in_force = nullptr;

[[noreturn]] void end_without_machine() {
    constexpr std::string_view word = "host: a service was called with no host machine built\n";
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, word.data(), word.size());
    std::abort();
}

HostMachine& host_machine() {
    if (machine_in_force == nullptr) [[unlikely]] {
        end_without_machine();
    }
    return *machine_in_force;
}

}  // namespace

HostMachineRun::HostMachineRun() : machine_(std::make_unique<HostMachine>()) {
    // Set only once HostMachine is fully built, so a member's constructor that called an accessor
    // during the first build would abort.
    machine_in_force = machine_.get();
    run_in_force = this;
}

HostMachineRun::~HostMachineRun() {
    // Destroyed while still in force: the members' last work (the handle table's closes) reaches
    // the rest of the machine.
    machine_.reset();
    machine_in_force = nullptr;
    run_in_force = nullptr;
}

void reset_host_machine() {
    if (run_in_force == nullptr) {
        end_without_machine();
    }
    // The old machine goes first, so two never exist together and its closing work still reaches
    // itself through machine_in_force.
    run_in_force->machine_.reset();
    run_in_force->machine_ = std::make_unique<HostMachine>();
    machine_in_force = run_in_force->machine_.get();
}

HostFileState& host_file_state() { return host_machine().files.state; }

SpaceBudget& space_budget() { return host_machine().files.state.space_budget; }

HandleTable& handle_table() { return host_machine().files.handles; }

ExtendedError& last_dos_failure() { return host_machine().files.last_failure; }

bool& critical_handler_flag() { return host_machine().files.critical_handler; }

KernelBeneath& kernel_beneath() { return host_machine().files.kernel_beneath; }

HostNote& host_note() { return host_machine().note; }

HostWaits& host_waits() { return host_machine().signals; }

HostConsole& host_console() { return host_machine().console; }

ConsoleOutput& console_output() { return host_machine().console.output; }

HostScreen& host_screen() { return host_machine().video; }

HostKeyboard& host_keyboard() { return host_machine().keyboard; }

TerminalSession& terminal_session() { return host_machine().terminal; }

TerminfoEntry& loaded_entry() { return host_machine().terminfo; }

std::shared_ptr<const CharacterSet>& settled_character_set() { return host_machine().character_set; }

}  // namespace platform::host
