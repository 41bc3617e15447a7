// What the terminal tests read back from a real terminal: the cells of a tmux capture with their
// colours, the clock text the blanker shows, and the terminal's settings that stty -a reports,
// which a program must put back.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/tmux.h"

namespace test_support {

// One cell as the pane holds it: its glyph and its colours as SGR numbers (30-37 and 90-97 for
// the foreground, 40-47 for the background, 39 and 49 for the terminal's defaults).
struct PaneCell {
    std::string glyph;
    int foreground = 39;
    int background = 49;
    bool blink = false;
    bool operator==(const PaneCell&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PaneCell& cell) {
    return out << "'" << cell.glyph << "' " << cell.foreground << "/" << cell.background
               << (cell.blink ? " blinking" : "");
}

// Changes the pen by the parameters of one SGR sequence ("1;36;40"; empty is a reset). A colour
// of the 256-colour palette counts as the basic colour or its bright form for its first sixteen.
inline void apply_sgr(PaneCell& pen, const std::string& parameters) {
    std::vector<int> numbers;
    std::stringstream stream(parameters);
    for (std::string number; std::getline(stream, number, ';');) {
        numbers.push_back(number.empty() ? 0 : std::stoi(number));
    }
    if (numbers.empty()) {
        numbers.push_back(0);
    }
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        const int number = numbers[index];
        if (number == 0) {
            pen = PaneCell{};
        } else if (number == 5) {
            pen.blink = true;
        } else if (number == 25) {
            pen.blink = false;
        } else if ((number >= 30 && number <= 37) || (number >= 90 && number <= 97) || number == 39) {
            pen.foreground = number;
        } else if ((number >= 40 && number <= 47) || number == 49) {
            pen.background = number;
        } else if ((number == 38 || number == 48) && index + 2 < numbers.size() && numbers[index + 1] == 5) {
            const int colour = numbers[index + 2];
            const int base = number == 38 ? 30 : 40;
            const int value = colour < 8 ? base + colour : base + 60 + (colour - 8);
            (number == 38 ? pen.foreground : pen.background) = value;
            index += 2;
        }
    }
}

// The cells of a capture made with its escapes (capture-pane -e), a row a line: SGR sequences
// change the pen, which carries over from one line to the next since tmux writes a colour only
// where it changes; other control sequences are passed over.
inline std::vector<std::vector<PaneCell>> parse_coloured_capture(const std::string& capture) {
    std::vector<std::vector<PaneCell>> rows(1);
    PaneCell pen;
    for (std::size_t index = 0; index < capture.size();) {
        if (capture[index] == '\n') {
            rows.emplace_back();
            ++index;
        } else if (capture[index] == '\x1b' && index + 1 < capture.size() && capture[index + 1] == '[') {
            // A control sequence ends with its first byte from 40h to 7Eh.
            std::size_t end = index + 2;
            while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7E)) {
                ++end;
            }
            if (end == capture.size()) {
                break;
            }
            if (capture[end] == 'm') {
                apply_sgr(pen, capture.substr(index + 2, end - index - 2));
            }
            index = end + 1;
        } else {
            // One cell for each character, whatever the length of its UTF-8 form.
            const auto lead = static_cast<unsigned char>(capture[index]);
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            PaneCell cell = pen;
            cell.glyph = capture.substr(index, length);
            rows.back().push_back(cell);
            index += length;
        }
    }
    return rows;
}

// A clock text: "hh:mm:ss".
inline bool is_clock_text(const std::string& text) {
    if (text.size() != 8) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool colon_place = i == 2 || i == 5;
        if (colon_place ? text[i] != ':' : (text[i] < '0' || text[i] > '9')) {
            return false;
        }
    }
    return true;
}

// Whether the rows of a capture hold the text at a place (row and column counted from 1 as the
// screen counts them, the rows from 0 as the capture lists them).
inline bool shows_at(const std::vector<std::string>& rows, int row, int column, const std::string& text) {
    const std::string& line = rows.at(static_cast<std::size_t>(row));
    return line.size() >= static_cast<std::size_t>(column - 1) + text.size() &&
           line.compare(static_cast<std::size_t>(column - 1), text.size(), text) == 0;
}

// Whether the rows of a capture hold a clock text "hh:mm:ss" at a place.
inline bool shows_clock_at(const std::vector<std::string>& rows, int row, int column) {
    const std::string& line = rows.at(static_cast<std::size_t>(row));
    return line.size() >= static_cast<std::size_t>(column - 1) + 8 &&
           is_clock_text(line.substr(static_cast<std::size_t>(column - 1), 8));
}

// Whether the output of stty -a holds the setting as a word of its own ("echo", not "-echo").
inline bool has_setting(const std::string& settings, const std::string& name) {
    std::stringstream words(settings);
    std::string word;
    while (words >> word) {
        if (word == name || word == name + ";") {
            return true;
        }
    }
    return false;
}

// Whether the terminal's modes after a program, as stty -a gives them, are those from before it,
// with echo and line input among them. The first line, with the speed and the window's size, is
// left aside: tmux hands a resize to the terminal in its own time.
// The output of stty -a without its first line, which holds the speed and the window's size.
inline std::string modes_of(const std::string& settings) { return settings.substr(settings.find('\n') + 1); }

inline testing::AssertionResult modes_put_back(const std::string& before, const std::string& after) {
    if (modes_of(after) != modes_of(before)) {
        return testing::AssertionFailure() << "before:\n" << before << "after:\n" << after;
    }
    if (!has_setting(after, "echo") || !has_setting(after, "icanon")) {
        return testing::AssertionFailure() << "no echo or line input:\n" << after;
    }
    return testing::AssertionSuccess();
}

// Waits for the command in the pane to end, then expects exit code 0, the terminal's modes put
// back (stty -a wrote them to the files "before" and "after" of the folder) and the cursor
// visible.
inline void expect_terminal_put_back(const TmuxPane& pane, const std::filesystem::path& folder) {
    ASSERT_TRUE(pane.wait_for_exit()) << pane.text();
    EXPECT_EQ(pane.exit_status(), 0);
    EXPECT_TRUE(modes_put_back(read_whole_file(folder / "before"), read_whole_file(folder / "after")));
    EXPECT_TRUE(pane.cursor().visible);
}

}  // namespace test_support
