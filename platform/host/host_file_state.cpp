#include "host_file_state.h"

namespace platform::host {

namespace {

// Constant-initialised, so that it is there before any other static object of the host and goes
// after them: the handle table's last closes still find it.
constinit HostFileState file_state;

}  // namespace

HostFileState& host_file_state() { return file_state; }

void settle_carried_state(HostFileState& state, NextCall call) {
    if (call != NextCall::open && state.kept_creation.fd.valid()) {
        state.kept_creation = KeptCreation{};
    }
    if (call != NextCall::create) {
        state.missing_name.reset();
    }
}

}  // namespace platform::host
