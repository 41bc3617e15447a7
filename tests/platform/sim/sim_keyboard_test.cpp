/*
 * Checks the simulated keyboard through the platform's peek and read calls. Keys come from two
 * queues, one already waiting and one typed later, and a script with no key left ends in
 * ScriptExhausted. The tests push keys and set fields of the record that machine() returns, which
 * outlives a single test, so the fixture resets it before each one.
 */
#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/sim/keyboard_control.h"
#include "platform/sim/machine.h"

namespace {

using platform::KeyPress;
using platform::KeyService;
using platform::sim::character_key;
using platform::sim::machine;
using platform::sim::ScriptExhausted;

class SimKeyboardTest : public testing::Test {
protected:
    void SetUp() override { platform::sim::reset(); }
};

TEST_F(SimKeyboardTest, PeekLeavesTheKeyAndReadTakesIt) {
    platform::sim::push_waiting("ab");
    EXPECT_EQ(platform::peek_key(KeyService::enhanced), character_key('a'));
    EXPECT_EQ(platform::peek_key(KeyService::enhanced), character_key('a'));
    EXPECT_EQ(platform::read_key(KeyService::enhanced), character_key('a'));
    EXPECT_EQ(platform::read_key(KeyService::standard), character_key('b'));
    EXPECT_FALSE(platform::peek_key(KeyService::enhanced).has_value());
}

TEST_F(SimKeyboardTest, LaterKeyArrivesJustAfterAPeekFindsTheBufferEmpty) {
    platform::sim::push_later("xy");
    // This empty peek is what moves x into the waiting queue, so it reports no key itself and the
    // next peek finds one.
    EXPECT_FALSE(platform::peek_key(KeyService::enhanced).has_value());
    EXPECT_EQ(platform::peek_key(KeyService::enhanced), character_key('x'));
    // Only one key arrives at a time.
    EXPECT_EQ(machine().keyboard.waiting.size(), 1U);
    EXPECT_EQ(platform::read_key(KeyService::enhanced), character_key('x'));
    // A read that finds the buffer empty waits for the next key typed.
    EXPECT_EQ(platform::read_key(KeyService::enhanced), character_key('y'));
}

TEST_F(SimKeyboardTest, WaitingKeysComeBeforeLaterOnes) {
    // The later key is pushed first, so the order of the pushes cannot explain why F1 is read
    // before z.
    platform::sim::push_later(character_key('z'));
    platform::sim::push_waiting(platform::sim::keys::f1);
    EXPECT_EQ(platform::read_key(KeyService::enhanced), platform::sim::keys::f1);
    EXPECT_EQ(platform::read_key(KeyService::enhanced), character_key('z'));
}

TEST_F(SimKeyboardTest, ReadWithNoKeyLeftEndsTheTest) {
    EXPECT_THROW(platform::read_key(KeyService::enhanced), ScriptExhausted);
}

TEST_F(SimKeyboardTest, EndlessEmptyPeeksEndTheTest) {
    // The limit is the number of empty peeks allowed: with 3, the first three return no key and
    // the fourth throws.
    machine().keyboard.empty_peek_limit = 3;
    for (int peek = 0; peek < 3; ++peek) {
        EXPECT_FALSE(platform::peek_key(KeyService::enhanced).has_value());
    }
    EXPECT_THROW(platform::peek_key(KeyService::enhanced), ScriptExhausted);
}

TEST_F(SimKeyboardTest, AKeyStartsTheCountOfEmptyPeeksAgain) {
    machine().keyboard.empty_peek_limit = 2;
    platform::peek_key(KeyService::enhanced);
    platform::peek_key(KeyService::enhanced);
    // The two peeks above use up the limit of 2. Had the count gone on, the next empty peek would
    // be the third and throw; started again, the last two are the first and second.
    platform::sim::push_waiting("a");
    platform::read_key(KeyService::enhanced);
    platform::peek_key(KeyService::enhanced);
    EXPECT_NO_THROW(platform::peek_key(KeyService::enhanced));
}

TEST_F(SimKeyboardTest, ModelAndStatusBytesAreTheTestsChoice) {
    EXPECT_EQ(platform::machine_model_byte(), 0xFC);
    EXPECT_EQ(platform::keyboard_status_byte(), platform::enhanced_keyboard_bit);
    machine().keyboard.model_byte = 0xFF;
    machine().keyboard.status_byte = 0;
    EXPECT_EQ(platform::machine_model_byte(), 0xFF);
    EXPECT_EQ(platform::keyboard_status_byte(), 0);
}

}  // namespace
