// The host machine's lifetime, for the process entries (main.cpp) and the host's tests only: one
// object holds every piece of state the host keeps for a run; it is built here, in an explicit
// order, before the program's first service call, and destroyed before main returns.
#pragma once

#include <memory>

namespace platform::host {

struct HostMachine;

// Builds the host machine for as long as it lives; there is one at a time. Every host service
// reaches the machine of the run in force, and ends the process with a word on standard error
// when there is none (a process entry that built no machine).
class HostMachineRun {
public:
    HostMachineRun();
    ~HostMachineRun();
    HostMachineRun(const HostMachineRun&) = delete;
    HostMachineRun& operator=(const HostMachineRun&) = delete;

private:
    std::unique_ptr<HostMachine> machine_;
    friend void reset_host_machine();
};

// For tests: destroys the machine of the run in force (its files closed as at the end of a run)
// and builds it again, as a program finds it at its start.
void reset_host_machine();

}  // namespace platform::host
