#include "common/console_print.h"

#include <span>

#include "platform/console.h"
#include "platform/files.h"

namespace common {

namespace {

// Console output goes to the screen at the cursor; redirected output goes through DOS to handle 1.
// A write that DOS refuses ends the program with "Device I/O error" and one that takes fewer
// bytes with "Disk full", as the blanker's redirected output does; the machine shows the report
// where it can still be read.
void write_text(const Program& program, std::string_view text) {
    if (program.output_is_console) {
        for (char c : text) {
            platform::dos_direct_output(static_cast<std::uint8_t>(c));
        }
        return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const platform::DosCountAnswer answer =
        platform::dos_write(platform::standard_output, std::span(bytes, text.size()));
    if (!answer.status.ok()) {
        fail(failure::device_io_error);
    }
    if (answer.count < text.size()) {
        fail(failure::disk_full);
    }
}

}  // namespace

void print_item(const Program& program, std::string_view text) {
    const platform::ConsolePlace place = platform::console_place();
    // A cursor past the last column (a console narrower than the column it reports) leaves no
    // room at all rather than a negative one.
    const int room = place.width - (place.column - 1);
    const std::size_t left_in_line = room > 0 ? static_cast<std::size_t>(room) : 0;
    if (text.size() > left_in_line && place.column != 1) {
        print_line_end(program);
    }
    write_text(program, text);
}

void print_number(const Program& program, long long value) { print_item(program, number_text(value)); }

void print_line_end(const Program& program) { write_text(program, "\r\n"); }

std::string number_text(long long value) {
    std::string text(1, value < 0 ? '-' : ' ');
    // In unsigned arithmetic, so that the most negative number has a magnitude too.
    const unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    text += std::to_string(magnitude);
    text += ' ';
    return text;
}

}  // namespace common
