// What the blanker's tests read off the simulated display: its rows, its cursor in screen terms
// (rows and columns from 1) and whether the cursor is hidden, and a text of letters to type.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "platform/sim/machine.h"
#include "platform/sim/video_control.h"
#include "platform/video.h"

namespace test_support {

// A place on the screen, rows and columns counted from 1.
struct Place {
    int row = 1;
    int column = 1;
    bool operator==(const Place&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Place& place) {
    return out << "(" << place.row << ", " << place.column << ")";
}

// Where the simulated display's cursor stands.
inline Place display_cursor() {
    const platform::CursorPlace place = platform::sim::machine().video.cursor;
    return {place.row + 1, place.column + 1};
}

inline bool display_cursor_hidden() {
    return (platform::sim::machine().video.shape.start & platform::hidden_cursor_start) != 0;
}

// A row of the screen (counted from 1), trimmed of trailing blanks.
inline std::string row_text(int row) {
    std::string text = platform::sim::cell_text(row - 1);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// "abc...zabc..." of the given length, so that a misplaced part of a long text shows.
inline std::string letters(std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) {
        text.push_back(static_cast<char>('a' + index % 26));
    }
    return text;
}

}  // namespace test_support
