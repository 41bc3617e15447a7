// The host machine for the whole test program, as a process entry builds it for a run: built
// before the first test, destroyed after the last. A test that needs a fresh machine calls
// reset_host_machine() (the host test fixture does, before and after each test).
#include <gtest/gtest.h>

#include <memory>

#include "platform/host/host_machine_run.h"

namespace {

class HostMachineEnvironment : public testing::Environment {
public:
    void SetUp() override { run = std::make_unique<platform::host::HostMachineRun>(); }
    void TearDown() override { run.reset(); }

private:
    std::unique_ptr<platform::host::HostMachineRun> run;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new HostMachineEnvironment);

}  // namespace
