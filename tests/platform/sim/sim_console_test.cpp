/*
 * Checks the console half of the simulated machine: the cursor column, redirected input and
 * output, the keyboard queues and the reset. The tests act through the platform calls a program
 * would use, then look at the machine's recorded state to see what arrived. That machine is shared
 * by all tests, so the fixture resets it before each one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/sim/machine.h"
#include "support/row_name.h"

namespace {

namespace sim = platform::sim;

// Sends one direct output call per byte. The cast keeps bytes above 0x7F in the range 0 to 255
// where char is signed.
void show(std::string_view text) {
    for (const char byte : text) {
        platform::dos_direct_output(static_cast<std::uint8_t>(byte));
    }
}

// The span only points into the text, so the text must outlive the call that uses it.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class SimConsole : public testing::Test {
protected:
    void SetUp() override { sim::reset(); }
};

struct ColumnCase {
    std::string_view shown;
    int column;
};

void PrintTo(const ColumnCase& row, std::ostream* out) { *out << testing::PrintToString(std::string(row.shown)); }

class SimConsoleColumn : public SimConsole, public testing::WithParamInterface<ColumnCase> {};

TEST_P(SimConsoleColumn, MovesAsTheTeletypeDoes) {
    // A narrow screen lets a ten-character row reach the right edge.
    sim::machine().console.width = 10;
    show(GetParam().shown);
    EXPECT_EQ(platform::console_place().column, GetParam().column);
    EXPECT_EQ(platform::console_place().width, 10);
    EXPECT_EQ(sim::machine().console.output, GetParam().shown);
}

// Columns count from 1, so nine characters leave the cursor at 10, the tenth wraps it to 1, and
// two more make it 3. Backspace stops at column 1, the bell does not move, a line feed keeps the
// column, and a tab counts as a single place: "a\tb" ends at 4.
INSTANTIATE_TEST_SUITE_P(Bytes, SimConsoleColumn,
                         testing::Values(ColumnCase{"", 1}, ColumnCase{"abc", 4}, ColumnCase{"abc\r", 1},
                                         ColumnCase{"abc\n", 4}, ColumnCase{"abc\b\b", 2}, ColumnCase{"\b", 1},
                                         ColumnCase{"ab\a", 3}, ColumnCase{"123456789", 10},
                                         ColumnCase{"1234567890", 1}, ColumnCase{"1234567890ab", 3},
                                         ColumnCase{"a\tb", 4}),
                         test_support::NameByText<&ColumnCase::shown>{});

TEST_F(SimConsole, RedirectedOutputTakesHandleOneAndDirectOutput) {
    sim::redirect_standard_output();
    show("ab\r\ncd");
    ASSERT_EQ(platform::dos_write(platform::standard_output, bytes_of("ef")).count, 2);
    ASSERT_EQ(platform::dos_write(platform::standard_error, bytes_of("err")).count, 3);
    EXPECT_EQ(sim::machine().console.redirected_output, "ab\r\ncdef");
    EXPECT_EQ(sim::machine().console.output, "err") << "handle 2 stays the console";
    // The place follows the redirected text: the carriage return goes back to 1 and "cdef" moves
    // on to 5. The three bytes written to handle 2 do not count.
    EXPECT_EQ(platform::console_place().column, 5);
    EXPECT_EQ(platform::console_place().width, 80);
    const auto output = platform::dos_get_device_info(platform::standard_output).info;
    EXPECT_EQ(output & platform::device_bit::character_device, 0);
    const auto input = platform::dos_get_device_info(platform::standard_input).info;
    EXPECT_NE(input & platform::device_bit::console_input, 0);
}

TEST_F(SimConsole, RedirectedInputReadsItsBytesThenTheEnd) {
    sim::redirect_standard_input("xyz");
    // Two places for three bytes make the reads answer 2, then 1, then 0, and a count of 0 is the
    // end of the input.
    std::vector<std::uint8_t> buffer(2);
    EXPECT_EQ(platform::dos_read(platform::standard_input, buffer).count, 2);
    EXPECT_EQ(platform::dos_read(platform::standard_input, buffer).count, 1);
    EXPECT_EQ(buffer[0], 'z');
    EXPECT_EQ(platform::dos_read(platform::standard_input, buffer).count, 0);
    EXPECT_EQ(platform::dos_get_device_info(platform::standard_input).info &
                  platform::device_bit::character_device,
              0);
}

TEST_F(SimConsole, DiscardAndReadTakesTheFirstLaterKey) {
    // Keys in waiting are already typed and can be discarded; keys in later arrive only when a
    // read asks for them. So 'a' is lost and 'b' is the answer.
    sim::machine().keyboard.waiting = {{'a', 0x1E}};
    sim::machine().keyboard.later = {{'b', 0x30}, {'c', 0x2E}};
    EXPECT_EQ(platform::dos_discard_and_read_key(), 'b');
    EXPECT_EQ(sim::machine().keyboard.later.size(), 1U);
    // With nothing waiting, the discard must leave the later keys alone, or 'c' would be missing
    // below.
    platform::dos_discard_type_ahead();
    sim::machine().keyboard.waiting = {{'d', 0x20}};
    platform::dos_discard_type_ahead();
    EXPECT_TRUE(sim::machine().keyboard.waiting.empty());
    EXPECT_EQ(platform::dos_discard_and_read_key(), 'c');
    // With both queues empty the read throws instead of waiting forever, yet the call is still
    // recorded.
    EXPECT_THROW(platform::dos_discard_and_read_key(), sim::ScriptExhausted);
    EXPECT_EQ(sim::machine().calls.back().service, "discard_and_read_key");
}

TEST_F(SimConsole, ResetGivesAFreshMachine) {
    platform::dos_set_break_checking(false);
    platform::install_critical_error_handler();
    show("x");
    sim::redirect_standard_output();
    sim::add_file("C:\\A", "a");
    sim::set_handle_limit(8);
    // No open is made before the reset, so this fault is still armed when the reset has to clear
    // it.
    sim::arm_fault(sim::failing_call("open", 2));
    sim::machine().console.time = {1, 2, 3, 4};

    sim::reset();
    EXPECT_TRUE(platform::dos_get_break_checking());
    EXPECT_FALSE(sim::machine().dos.critical_handler_installed);
    EXPECT_EQ(sim::machine().console.output, "");
    EXPECT_EQ(platform::console_place().column, 1);
    EXPECT_NE(platform::dos_get_device_info(platform::standard_output).info & platform::device_bit::console_output,
              0);
    EXPECT_FALSE(sim::file_bytes("C:\\A"));
    EXPECT_EQ(sim::armed_fault_count(), 0U);
    EXPECT_EQ(sim::machine().files.handles.size(), 20U);
    EXPECT_EQ(platform::dos_time_of_day().hours, 12);
    EXPECT_EQ(platform::dos_version().minor, 30);
    // Five platform calls follow the reset but only three are recorded, so adding a recorded call
    // above changes this number.
    EXPECT_EQ(sim::machine().calls.size(), 3U) << "only the calls since the reset";
}

}  // namespace
