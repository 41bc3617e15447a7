// The time of day comes from the host's local clock.
#include <ctime>

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

int seconds_of_day(const std::tm& local) { return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec; }

// The host clock's seconds as the time of day reads them; std::time may read a coarser clock that
// lags behind it by a tick.
std::time_t clock_seconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

TEST(HostClock, TimeOfDayIsLocalTimeWithHundredths) {
    setenv("TZ", "UTC+5", 1);
    tzset();
    const std::time_t before = clock_seconds();
    const platform::TimeOfDay time = platform::dos_time_of_day();
    const std::time_t after = clock_seconds();
    std::tm first{};
    std::tm last{};
    localtime_r(&before, &first);
    localtime_r(&after, &last);
    const int seconds = time.hours * 3600 + time.minutes * 60 + time.seconds;
    // Unless the day turned over in between, the answer lies between the two readings.
    if (seconds_of_day(first) <= seconds_of_day(last)) {
        EXPECT_GE(seconds, seconds_of_day(first));
        EXPECT_LE(seconds, seconds_of_day(last));
    }
    EXPECT_LT(time.hundredths, 100);
    unsetenv("TZ");
    tzset();
}

}  // namespace
