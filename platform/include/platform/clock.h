// DOS time of day (function 2Ch).
#pragma once

#include <cstdint>

namespace platform {

struct TimeOfDay {
    std::uint8_t hours = 0;       // 0 to 23
    std::uint8_t minutes = 0;     // 0 to 59
    std::uint8_t seconds = 0;     // 0 to 59
    std::uint8_t hundredths = 0;  // 0 to 99
};

// Function 2Ch.
TimeOfDay dos_time_of_day();

}  // namespace platform
