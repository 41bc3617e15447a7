// What the end-to-end tests of the real blanker on a pseudo-terminal share: its texts as the
// terminal is sent them, the way to its display cycles, and the check of what the end puts back.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/pty.h"

namespace test_support::blanker_pty {

constexpr const char* question = "What is the message to display?";
constexpr const char* instruction = "Press 'Q' at any time to end the screen blanker...";
// The instruction's last word as the terminal is sent it: cells that stay blank are not sent, so
// the words of a line arrive apart.
constexpr const char* instruction_drawn = "blanker...";

// xterm's cursor_invisible and the end of its cursor_normal.
constexpr const char* cursor_hidden = "\x1b[?25l";
constexpr const char* cursor_shown = "\x1b[?25h";

inline bool holds_clock(const std::string& text) {
    static const std::regex clock("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]");
    return std::regex_search(text, clock);
}

// Types the message at the prompt and waits for the display cycles: the clock drawn after the
// instruction line.
inline void reach_display(test_support::PtyProgram& blanker, const std::string& message) {
    ASSERT_TRUE(blanker.wait_for_output(question)) << "the prompt is drawn";
    ASSERT_TRUE(blanker.type(message + "\r"));
    ASSERT_TRUE(blanker.wait_for_output(instruction_drawn));
    ASSERT_TRUE(test_support::wait_until([&] {
        const std::string sent = blanker.output();
        const std::size_t at = sent.rfind(instruction_drawn);
        return at != std::string::npos && holds_clock(sent.substr(at));
    })) << "the display cycles run";
}

// After the end: exit code 0, the modes found at start, the cursor shown again.
inline void expect_terminal_put_back(test_support::PtyProgram& blanker) {
    ASSERT_EQ(blanker.wait_for_exit(), 0) << "signal " << blanker.signal();
    EXPECT_TRUE(test_support::same_modes(blanker.modes(), blanker.found_modes())) << "the modes are put back";
    const std::string sent = blanker.output();
    const std::size_t hidden = sent.rfind(cursor_hidden);
    const std::size_t shown = sent.rfind(cursor_shown);
    EXPECT_TRUE(shown != std::string::npos && (hidden == std::string::npos || shown > hidden))
        << "the cursor is shown at the end";
}

}  // namespace test_support::blanker_pty
