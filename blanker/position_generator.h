// The blanker's source of places: a 24-bit linear congruential generator of reals in [0, 1) and
// the whole part with which two of its draws become a row and a column.
#pragma once

#include <cstdint>

namespace blanker {

// The generator's state: a 24-bit value. Every run starts from the same state, so every run
// yields the same places for the same message length.
struct PositionGenerator {
    std::uint32_t state = 0x050000;  // 327,680
};

// A place on the screen as the blanker holds it: whole numbers in single-precision reals.
struct Place {
    float row = 1;
    float column = 1;
};

// Advances the state one step and returns the new state divided by 2^24: a multiple of 2^-24
// from 0 to 1 - 2^-24, held exactly. Cannot fail.
float next_random(PositionGenerator& generator);

// The greatest whole number not above the value (toward minus infinity: -0.5 gives -1), as a
// real. Cannot fail.
float whole_part(float value);

// The whole part of draw times factor, with the product formed exactly rather than rounded to
// single precision first. The factor is a whole number. Cannot fail.
float whole_part_of_product(float draw, float factor);

// Draws the next place for a message of this many bytes: the row from the first draw (1 to 20),
// then the column from the second (1 to 80 - length; 0 or below for a length above 80, unless the
// draw is 0). Cannot fail.
Place draw_place(PositionGenerator& generator, float message_length);

}  // namespace blanker
