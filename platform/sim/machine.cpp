/*
 * Holds the process's one machine, built on first use, and resets it by assigning over it, so a
 * reference to the Machine stays valid.
 */
#include "platform/sim/machine.h"

#include <utility>

#include "sim_internal.h"

namespace platform::sim {
namespace {

Machine fresh_machine() {
    Machine fresh;
    set_up_standard_handles(fresh.files);
    return fresh;
}

}  // namespace

Machine& machine() {
    static Machine the_machine = fresh_machine();
    return the_machine;
}

void reset() { machine() = fresh_machine(); }

void log_call(Call call) { machine().calls.push_back(std::move(call)); }

}  // namespace platform::sim
