#include "blanker/position_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using blanker::Place;
using blanker::PositionGenerator;

constexpr std::uint32_t period = 1u << 24;
constexpr float largest_draw = 16777215.0f / 16777216.0f;
// Draws whose product with the factor lies just below a whole number, so close that a product
// rounded to single precision reaches it.
constexpr float rounds_up_for_20 = 7549747.0f / 16777216.0f;
constexpr float rounds_up_for_minus_175 = 2013266.0f / 16777216.0f;

// The state whose next step gives this state: the step run backwards, with the multiplier's
// inverse modulo 2^24 (found by Newton's iteration, which doubles the correct low bits each time).
std::uint32_t state_before(std::uint32_t state) {
    constexpr std::uint32_t multiplier = 0xFD43FD;
    constexpr std::uint32_t increment = 0xC39EC3;
    std::uint32_t inverse = multiplier;
    for (int i = 0; i < 5; ++i) {
        inverse *= 2 - multiplier * inverse;
    }
    return ((state - increment) * inverse) & (period - 1);
}

TEST(PositionGenerator, FirstTenDrawsFollowTheFixedSequence) {
    struct Draw {
        std::uint32_t state;
        float value;
    };
    const Draw expected[] = {{11837123, 0.7055475f}, {8949370, 0.5334240f},  {9722709, 0.5795186f},
                             {4858052, 0.2895625f},  {5065847, 0.3019480f},  {12997982, 0.7747401f},
                             {235177, 0.0140176f},   {12762824, 0.7607236f}, {13664875, 0.8144900f},
                             {11895682, 0.7090379f}};
    PositionGenerator generator;
    EXPECT_EQ(generator.state, 327680u);
    for (const Draw& draw : expected) {
        const float value = blanker::next_random(generator);
        EXPECT_EQ(generator.state, draw.state);
        EXPECT_EQ(value, static_cast<float>(draw.state) / 16777216.0f) << "the value is exact";
        EXPECT_NEAR(value, draw.value, 5e-8);
    }
}

TEST(PositionGenerator, FirstFivePlacesForEmptyAndTenByteMessages) {
    struct Row {
        float length;
        std::vector<Place> places;
    };
    const Row rows[] = {
        {0, {{15, 43}, {12, 24}, {7, 62}, {1, 61}, {17, 57}}},
        {10, {{15, 38}, {12, 21}, {7, 55}, {1, 54}, {17, 50}}},
    };
    for (const Row& row : rows) {
        PositionGenerator generator;
        for (std::size_t cycle = 0; cycle < row.places.size(); ++cycle) {
            const Place place = blanker::draw_place(generator, row.length);
            EXPECT_EQ(place.row, row.places[cycle].row) << "L = " << row.length << ", cycle " << cycle + 1;
            EXPECT_EQ(place.column, row.places[cycle].column) << "L = " << row.length << ", cycle " << cycle + 1;
        }
    }
}

// Every 24-bit state occurs once per period, and the state comes back to the start after exactly
// 2^24 steps, so draw 2^24 + 1 repeats draw 1.
TEST(PositionGenerator, FullPeriodVisitsEveryStateOnce) {
    PositionGenerator generator;
    std::vector<bool> seen(period, false);
    const float first = blanker::next_random(generator);
    seen[generator.state] = true;
    std::uint32_t repeats = 0;
    std::uint32_t back_at_start = 0;
    for (std::uint32_t draw = 2; draw <= period; ++draw) {
        (void)blanker::next_random(generator);
        repeats += seen[generator.state] ? 1 : 0;
        seen[generator.state] = true;
        if (generator.state == 327680u) {
            back_at_start = draw;
        }
    }
    EXPECT_EQ(repeats, 0u);
    EXPECT_EQ(back_at_start, period) << "the start state first comes back after 2^24 steps";
    EXPECT_EQ(blanker::next_random(generator), first) << "draw 16,777,217 equals draw 1";
}

class DrawOfZero : public testing::TestWithParam<float> {};

TEST_P(DrawOfZero, GivesRowOneAndColumnOne) {
    const float length = GetParam();
    PositionGenerator row_zero{state_before(0)};
    EXPECT_EQ(blanker::draw_place(row_zero, length).row, 1);
    PositionGenerator column_zero{state_before(state_before(0))};
    EXPECT_EQ(blanker::draw_place(column_zero, length).column, 1);
    EXPECT_EQ(column_zero.state, 0u);
}

INSTANTIATE_TEST_SUITE_P(AnyLength, DrawOfZero, testing::Values(0.0f, 10.0f, 79.0f, 80.0f, 81.0f, 255.0f));

struct ScaledCase {
    float draw;
    float factor;
    float whole;
};

void PrintTo(const ScaledCase& row, std::ostream* out) {
    *out << "draw " << row.draw << ", factor " << row.factor;
}

class ScaledDraw : public testing::TestWithParam<ScaledCase> {};

TEST_P(ScaledDraw, WholePartOfExactProduct) {
    const ScaledCase& c = GetParam();
    EXPECT_EQ(blanker::whole_part_of_product(c.draw, c.factor), c.whole) << c.draw << " x " << c.factor;
}

INSTANTIATE_TEST_SUITE_P(Places, ScaledDraw,
                         testing::Values(
                             // The largest draw gives row 20 and, for a length below 80, column 80 - L.
                             ScaledCase{largest_draw, 20, 19}, ScaledCase{largest_draw, 80, 79},
                             ScaledCase{largest_draw, 70, 69}, ScaledCase{largest_draw, 1, 0},
                             // Products that single precision would round up onto the next whole number.
                             ScaledCase{rounds_up_for_20, 20, 8}, ScaledCase{rounds_up_for_minus_175, -175, -22},
                             // A negative factor (a message of 81 bytes or more) rounds toward minus infinity.
                             ScaledCase{largest_draw, -1, -1}, ScaledCase{1.0f / 16777216.0f, -1, -1},
                             ScaledCase{0.5f, -1, -1}, ScaledCase{0.5f, -175, -88},
                             ScaledCase{largest_draw, -175, -175}, ScaledCase{0.0f, -175, 0},
                             ScaledCase{0.0f, 0, 0}));

TEST(PositionGenerator, SinglePrecisionProductsWouldMoveThePlace) {
    // Guards the cases above: the rounded products really land on the next whole number.
    volatile float factor = 20;
    EXPECT_EQ(blanker::whole_part(rounds_up_for_20 * factor), 9.0f);
    factor = -175;
    EXPECT_EQ(blanker::whole_part(rounds_up_for_minus_175 * factor), -21.0f);
}

struct WholeCase {
    float value;
    float whole;
};

void PrintTo(const WholeCase& row, std::ostream* out) { *out << "value " << row.value; }

class WholePart : public testing::TestWithParam<WholeCase> {};

TEST_P(WholePart, RoundsTowardMinusInfinity) {
    EXPECT_EQ(blanker::whole_part(GetParam().value), GetParam().whole) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Values, WholePart,
                         testing::Values(WholeCase{2.0f, 2}, WholeCase{1.9999999f, 1}, WholeCase{-0.5f, -1},
                                         WholeCase{-1.0f, -1}, WholeCase{0.0f, 0}, WholeCase{79.99999f, 79},
                                         WholeCase{-174.5f, -175}));

TEST(PositionGenerator, WholePartOfMinusZeroPlusOneIsOne) { EXPECT_EQ(blanker::whole_part(-0.0f) + 1.0f, 1.0f); }

// With L = 80 every column is 1; with L = 81 every column is 0, except after a draw of 0.
TEST(PositionGenerator, ColumnsForLengthsEightyAndEightyOne) {
    PositionGenerator generator;
    PositionGenerator same{generator.state};
    for (int cycle = 0; cycle < 100000; ++cycle) {
        const Place at_80 = blanker::draw_place(generator, 80);
        const bool column_draw_zero = generator.state == 0;
        const Place at_81 = blanker::draw_place(same, 81);
        ASSERT_EQ(at_80.column, 1) << "cycle " << cycle + 1;
        ASSERT_EQ(at_81.column, column_draw_zero ? 1 : 0) << "cycle " << cycle + 1;
        ASSERT_EQ(at_80.row, at_81.row);
    }
    PositionGenerator before_zero{state_before(state_before(0))};
    EXPECT_EQ(blanker::draw_place(before_zero, 81).column, 1);
}

}  // namespace
