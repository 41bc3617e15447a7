#include "platform/sim/machine.h"

#include <utility>

namespace platform::sim {

Machine& machine() {
    static Machine the_machine;
    return the_machine;
}

void reset() { machine() = Machine{}; }

void log_call(Call call) { machine().calls.push_back(std::move(call)); }

}  // namespace platform::sim
