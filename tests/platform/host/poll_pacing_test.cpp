// The pacing of empty key polls, run on made-up clocks: a loop of polls that each take a few
// microseconds of the program's own time and wait as the rule says.
#include "platform/host/console/host_console.h"
#include "platform/host/keyboard/host_keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using platform::host::empty_poll_wait_ms;
using platform::host::PollPacing;

constexpr std::int64_t ms = 1'000'000;
constexpr std::int64_t second = 1000 * ms;

struct PolledStretch {
    std::vector<std::int64_t> wait_starts_wall;  // when each wait began, on the time of day
    std::vector<std::int64_t> wait_ends_wall;    // when each wait ended, on the time of day
    std::vector<std::int64_t> poll_walls;        // when each poll ran, on the time of day
};

// Runs the polls, each after work_ns of the program's own time, from the given time of day; the
// steady clock starts elsewhere, since only the time between matters.
PolledStretch run_polls(int polls, std::int64_t start_wall, std::int64_t work_ns = 20'000) {
    PollPacing pacing;
    std::int64_t steady = 7 * second + 123;
    std::int64_t wall = start_wall;
    PolledStretch stretch;
    for (int poll = 0; poll < polls; ++poll) {
        steady += work_ns;
        wall += work_ns;
        stretch.poll_walls.push_back(wall);
        const int wait = empty_poll_wait_ms(pacing, steady, wall);
        if (wait > 0) {
            stretch.wait_starts_wall.push_back(wall);
            steady += wait * ms;
            wall += wait * ms;
            stretch.wait_ends_wall.push_back(wall);
        }
    }
    return stretch;
}

TEST(PollPacing, CycleOf249PollsLastsAboutTwoSecondsInFewWaits) {
    for (const std::int64_t start : {1000 * second, 1000 * second + 499 * ms, 1000 * second + 731 * ms + 17}) {
        const PolledStretch stretch = run_polls(249 * 20, start);
        const std::int64_t took = stretch.poll_walls.back() - stretch.poll_walls.front();
        // Twenty cycles of about two seconds each.
        EXPECT_GT(took, 39 * second) << start;
        EXPECT_LT(took, 41 * second) << start;
        // At most one wait a second, and one more for the stretch begun between two marks.
        EXPECT_LE(stretch.wait_ends_wall.size(), static_cast<std::size_t>(took / second + 1)) << start;
    }
}

TEST(PollPacing, EveryWaitEndsJustAfterTheNextHalfSecond) {
    const PolledStretch stretch = run_polls(249 * 4, 5000 * second + 333 * ms + 5);
    ASSERT_FALSE(stretch.wait_ends_wall.empty());
    for (std::size_t i = 0; i < stretch.wait_ends_wall.size(); ++i) {
        // The first half second past a whole one after the wait began: the wait neither stops
        // short of it nor runs on to a later one.
        const std::int64_t start = stretch.wait_starts_wall[i];
        const std::int64_t mark = ((start - 500 * ms) / second + 1) * second + 500 * ms;
        const std::int64_t end = stretch.wait_ends_wall[i];
        EXPECT_GE(end, mark) << "the wait begun at " << start;
        EXPECT_LE(end, mark + 3 * ms) << "the wait begun at " << start;
    }
}

TEST(PollPacing, APollRunsSoonAfterEveryRoundedSecondChanges) {
    // A clock drawn at each poll shows its rounded second soon after it changes, at the half second.
    const PolledStretch stretch = run_polls(249 * 4, 70 * second + 10 * ms);
    for (std::int64_t mark = 70 * second + 500 * ms; mark < stretch.poll_walls.back(); mark += second) {
        bool seen = false;
        for (const std::int64_t poll : stretch.poll_walls) {
            seen = seen || (poll >= mark && poll < mark + 5 * ms);
        }
        EXPECT_TRUE(seen) << "no poll within 5 ms after " << mark;
    }
}

TEST(PollPacing, TimeWithoutPollsIsNotOwed) {
    // A stretch of the program's own work (or a key handled) does not make the next polls wait
    // less: they stand for their slices from then on.
    PollPacing pacing;
    std::int64_t steady = 0;
    std::int64_t wall = 100 * second + 100 * ms;
    EXPECT_EQ(empty_poll_wait_ms(pacing, steady, wall), 0);
    steady += 10 * second;
    wall += 10 * second;
    int polls_until_wait = 1;
    while (empty_poll_wait_ms(pacing, steady, wall) == 0) {
        ++polls_until_wait;
    }
    // From .100 to the mark at .500 the polls stand for 400 ms: 50 slices of 8 ms.
    EXPECT_EQ(polls_until_wait, 50);
}

}  // namespace

namespace {

using platform::host::BusyPacing;
using platform::host::BusyPass;
using platform::host::pace_busy_pass;
using platform::host::steady_clock;

struct PausedStretch {
    std::chrono::nanoseconds took{};
    int waits = 0;
    int loops_started = 0;
};

// Runs a busy loop of passes, each after work of the program's own time, on a made-up clock that
// a wait moves on by its length.
PausedStretch run_pause(BusyPacing& pacing, steady_clock::time_point& now, int passes,
                        std::chrono::nanoseconds work = std::chrono::microseconds(2)) {
    PausedStretch stretch;
    const steady_clock::time_point start = now;
    for (int pass = 0; pass < passes; ++pass) {
        now += work;
        const BusyPass paced = pace_busy_pass(pacing, now);
        stretch.loops_started += paced.starts_loop ? 1 : 0;
        if (paced.wait.count() > 0) {
            ++stretch.waits;
            now += paced.wait;
            pacing.last = now;
        }
    }
    stretch.took = now - start;
    return stretch;
}

TEST(BusyPacing, ThePauseOf12500PassesLastsAboutTwoSecondsInAFewWaits) {
    for (const auto work :
         {std::chrono::nanoseconds(300), std::chrono::nanoseconds(2'000), std::chrono::nanoseconds(40'000)}) {
        BusyPacing pacing;
        steady_clock::time_point now{std::chrono::seconds(1000)};
        const PausedStretch pause = run_pause(pacing, now, 12'500, work);
        EXPECT_GE(pause.took, std::chrono::milliseconds(1900)) << work.count();
        EXPECT_LE(pause.took, std::chrono::milliseconds(2600)) << work.count();
        EXPECT_GE(pause.waits, 1) << work.count();
        EXPECT_LE(pause.waits, 5) << work.count();
        EXPECT_EQ(pause.loops_started, 1) << work.count();
    }
}

TEST(BusyPacing, AFastMachineWaitsNoLongerThanTheSlowOne) {
    // A pass that takes longer than it stands for owes nothing: the loop runs at its own speed.
    BusyPacing pacing;
    steady_clock::time_point now{std::chrono::seconds(50)};
    const PausedStretch pause = run_pause(pacing, now, 12'500, std::chrono::microseconds(200));
    EXPECT_EQ(pause.waits, 0);
    EXPECT_EQ(pause.took, std::chrono::microseconds(200) * 12'500);
}

TEST(BusyPacing, ALoopAfterAGapStartsAnew) {
    BusyPacing pacing;
    steady_clock::time_point now{std::chrono::seconds(7)};
    EXPECT_EQ(run_pause(pacing, now, 12'500).loops_started, 1);
    now += std::chrono::seconds(3);
    const PausedStretch second_pause = run_pause(pacing, now, 12'500);
    EXPECT_EQ(second_pause.loops_started, 1);
    EXPECT_LE(second_pause.took, std::chrono::milliseconds(2600));
}

}  // namespace
