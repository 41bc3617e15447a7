#include "host_file_state.h"

namespace platform::host {

namespace {

// Made before main, so before the handle table (made at its first use), and so gone only after
// it: the handle table's last closes still find it. (Not constinit: libc++ 14's strings are not
// constexpr.)
HostFileState file_state;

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
