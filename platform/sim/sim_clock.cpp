// The simulated machine's time of day: whatever the test set.
#include "platform/clock.h"
#include "platform/sim/machine.h"

namespace platform {

TimeOfDay dos_time_of_day() { return sim::machine().console.time; }

}  // namespace platform
