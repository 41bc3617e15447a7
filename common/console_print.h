// Printing on the console under the shared rule: an item that does not fit in what is left of the
// line starts a new line first, unless the cursor is already at the start of a line.
#pragma once

#include <string>
#include <string_view>

#include "common/program.h"

namespace common {

// Prints one text item.
void print_item(const Program& program, std::string_view text);

// Prints a whole number as one item: a blank or "-", its digits, one blank.
void print_number(const Program& program, long long value);

// Ends the line: CR LF.
void print_line_end(const Program& program);

// The printed form of a whole number: " 12 ", "-3 ", " 0 ".
std::string number_text(long long value);

}  // namespace common
