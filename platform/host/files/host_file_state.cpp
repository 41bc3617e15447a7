/*
 * Drops carried-over state by kind of call; NextCall::other loses both.
 */
#include "files/host_file_state.h"

namespace platform::host {

void settle_carried_state(HostFileState& state, NextCall call) {
    if (call != NextCall::open && state.kept_creation.fd.valid()) {
        // Assigning an empty record closes the descriptor, which also releases its lock.
        state.kept_creation = KeptCreation{};
    }
    if (call != NextCall::create) {
        state.missing_name.reset();
    }
}

}  // namespace platform::host
