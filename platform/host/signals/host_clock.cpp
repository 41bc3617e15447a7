#include <ctime>

#include "files/host_file_state.h"
#include "signals/host_signals.h"
#include "platform/clock.h"

namespace platform {

// The local time of day, as DOS keeps it after the machine's clock was set to local time.
TimeOfDay dos_time_of_day() {
    host::settle_previous_call();
    host::check_termination_request();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return TimeOfDay{
        .hours = static_cast<std::uint8_t>(local.tm_hour),
        .minutes = static_cast<std::uint8_t>(local.tm_min),
        // A leap second shows as the last second of its minute, as DOS knows no 60th second.
        .seconds = static_cast<std::uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec),
        .hundredths = static_cast<std::uint8_t>(now.tv_nsec / 10'000'000),
    };
}

}  // namespace platform
