#include "blanker/position_generator.h"

#include <cmath>

namespace blanker {

namespace {

constexpr std::uint64_t multiplier = 0xFD43FD;   // 16,598,013
constexpr std::uint64_t increment = 0xC39EC3;    // 12,820,163
constexpr std::uint64_t state_mask = 0xFFFFFF;   // the state is the product's low 24 bits
constexpr std::int64_t state_range = 0x1000000;  // 2^24
constexpr float state_scale = 16777216.0f;       // 2^24, held exactly

constexpr int rows_drawn = 20;
constexpr float place_width = 80;

// Division that rounds toward minus infinity; the quotient of a negative product must not be
// truncated toward zero, or a message of 81 bytes or more would get column 1 after nearly every
// draw instead of column 0 or below.
std::int64_t floor_divide(std::int64_t dividend, std::int64_t divisor) {
    std::int64_t quotient = dividend / divisor;
    if (dividend % divisor != 0 && ((dividend < 0) != (divisor < 0))) {
        quotient -= 1;
    }
    return quotient;
}

}  // namespace

float next_random(PositionGenerator& generator) {
    generator.state = static_cast<std::uint32_t>((generator.state * multiplier + increment) & state_mask);
    return static_cast<float>(generator.state) / state_scale;
}

float whole_part(float value) { return std::floor(value); }

float whole_part_of_product(float draw, float factor) {
    // A draw is a state over 2^24 and the factor a whole number, so the product is formed exactly
    // in integers. Rounding it to single precision first would, for some states, land on the next
    // whole number and move the place by one.
    const auto state = static_cast<std::int64_t>(draw * state_scale);
    const auto whole_factor = static_cast<std::int64_t>(factor);
    return static_cast<float>(floor_divide(state * whole_factor, state_range));
}

Place draw_place(PositionGenerator& generator, float message_length) {
    Place place;
    const float row_draw = next_random(generator);
    const float column_draw = next_random(generator);
    place.row = whole_part_of_product(row_draw, rows_drawn) + 1;
    place.column = whole_part_of_product(column_draw, place_width - message_length) + 1;
    return place;
}

}  // namespace blanker
