// The bells of refused keys: while typed keys keep waiting (a flood), the bells that follow each
// other closely are one run, which sounds once; a key refused with nothing waiting behind it
// beeps each time. Without a console here, the keys waiting are those in the keyboard buffer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "win_machine.h"

namespace {

using platform::win::bell_joins_run_of_refused_keys;

class BellRun : public testing::Test {
protected:
    void SetUp() override { platform::win::build_machine(); }
    void TearDown() override { platform::win::take_down_machine(); }
};

TEST_F(BellRun, BellsWhileKeysWaitSoundOnceARun) {
    platform::win::push_typed_key(platform::KeyPress{'x', 0x2D});
    EXPECT_FALSE(bell_joins_run_of_refused_keys()) << "the first bell of the run sounds";
    for (int bell = 0; bell < 50; ++bell) {
        EXPECT_TRUE(bell_joins_run_of_refused_keys()) << "bell " << bell << " joins the run";
    }
}

TEST_F(BellRun, ARunEndsAfterAPause) {
    platform::win::push_typed_key(platform::KeyPress{'x', 0x2D});
    EXPECT_FALSE(bell_joins_run_of_refused_keys());
    EXPECT_TRUE(bell_joins_run_of_refused_keys());
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_FALSE(bell_joins_run_of_refused_keys()) << "a bell after a pause begins a new run";
}

TEST_F(BellRun, RefusedKeysWithNothingWaitingBeepEachTime) {
    (void)platform::win::open_keyboard();
    for (int bell = 0; bell < 5; ++bell) {
        EXPECT_FALSE(bell_joins_run_of_refused_keys()) << "bell " << bell << " sounds";
    }
}

// Before the keyboard is opened no key was typed, so no bell belongs to a run.
TEST_F(BellRun, NoRunBeforeTheKeyboardOpens) { EXPECT_FALSE(bell_joins_run_of_refused_keys()); }

}  // namespace
