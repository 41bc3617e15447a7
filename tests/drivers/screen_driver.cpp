// A test-only program that runs the text screen's operations named on its command line on the
// host's terminal, as a program of its own (start-up, failure report, end step), so that the
// end-to-end tests can look at what a real terminal shows.
//
//   screen_driver [--dump FILE] [--pid FILE] OPERATION...
//
// Operations: clear | colours F B | place ROW COLUMN | print TEXT | put CODE | line_end |
// label on|off | show underline|block | hide | poke ROW COLUMN CODE ATTRIBUTE (a cell stored
// straight into the video memory, rows and columns from 1) | wait (for one key).
// TEXT may hold \xHH escapes. --dump writes, after the end step, the video memory as the screen
// would show it: per row a line of its glyphs in UTF-8, then a line of its attributes in hex.
// --pid writes the process id once the screen is drawn and the driver is about to wait.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "blanker/text_screen.h"
#include "common/program.h"
#include "platform/host/host_machine_run.h"
#include "platform/console.h"
#include "platform/host/terminal/host_cp437.h"
#include "platform/host/terminal/host_terminal_renderer.h"
#include "platform/video.h"

namespace {

struct DriverRun {
    std::vector<std::string> operations;
    std::string dump_path;
    std::string pid_path;
};

std::string unescaped(std::string_view text) {
    std::string bytes;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\\' && index + 4 <= text.size() && text[index + 1] == 'x') {
            bytes.push_back(static_cast<char>(std::stoi(std::string(text.substr(index + 2, 2)), nullptr, 16)));
            index += 3;
        } else {
            bytes.push_back(text[index]);
        }
    }
    return bytes;
}

void write_dump(const std::string& path) {
    const platform::VideoState state = platform::video_state();
    const std::span<std::uint8_t> memory = platform::text_memory();
    std::ofstream out(path, std::ios::binary);
    static const char hex_digits[] = "0123456789ABCDEF";
    for (int row = 0; row < state.rows; ++row) {
        std::string glyphs;
        std::string attributes;
        for (int column = 0; column < state.columns; ++column) {
            const std::size_t offset = 2 * (static_cast<std::size_t>(row) * state.columns + column);
            glyphs += platform::host::glyph_bytes(memory[offset]);
            attributes += hex_digits[memory[offset + 1] >> 4];
            attributes += hex_digits[memory[offset + 1] & 0x0F];
        }
        out << glyphs << '\n' << attributes << '\n';
    }
}

void run_operations(blanker::TextScreen& screen, const DriverRun& run) {
    const std::vector<std::string>& words = run.operations;
    std::size_t next = 0;
    auto take = [&]() -> std::string {
        if (next >= words.size()) {
            std::cerr << "screen_driver: an operation lacks its arguments\n";
            std::exit(2);
        }
        return words[next++];
    };
    auto take_number = [&]() { return std::stoi(take()); };
    while (next < words.size()) {
        const std::string operation = take();
        if (operation == "clear") {
            blanker::clear_screen(screen);
        } else if (operation == "colours") {
            const int foreground = take_number();
            blanker::set_colours(screen, foreground, take_number());
        } else if (operation == "place") {
            const int row = take_number();
            blanker::place_cursor(screen, row, take_number());
        } else if (operation == "print") {
            blanker::print_line(screen, unescaped(take()));
        } else if (operation == "put") {
            blanker::put_char(screen, static_cast<std::uint8_t>(take_number()));
        } else if (operation == "line_end") {
            blanker::line_end(screen);
        } else if (operation == "label") {
            blanker::set_label_line(screen, take() == "on");
        } else if (operation == "show") {
            blanker::show_cursor(screen, take() == "block" ? blanker::CursorStyle::block
                                                           : blanker::CursorStyle::underline);
        } else if (operation == "hide") {
            blanker::hide_cursor(screen);
        } else if (operation == "poke") {
            const int row = take_number();
            const int column = take_number();
            const int code = take_number();
            const int attribute = take_number();
            const std::size_t offset = 2 * (static_cast<std::size_t>(row - 1) * screen.width + (column - 1));
            platform::text_memory()[offset] = static_cast<std::uint8_t>(code);
            platform::text_memory()[offset + 1] = static_cast<std::uint8_t>(attribute);
        } else if (operation == "wait") {
            if (!run.pid_path.empty()) {
                std::ofstream(run.pid_path) << getpid() << '\n';
            }
            platform::dos_discard_and_read_key();
        } else {
            std::cerr << "screen_driver: unknown operation " << operation << '\n';
            std::exit(2);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const platform::host::HostMachineRun machine;
    DriverRun run;
    for (int index = 1; index < argc; ++index) {
        const std::string word = argv[index];
        if (word == "--dump" && index + 1 < argc) {
            run.dump_path = argv[++index];
        } else if (word == "--pid" && index + 1 < argc) {
            run.pid_path = argv[++index];
        } else {
            run.operations.push_back(word);
        }
    }
    common::Program program;
    program.module_name = "SCRNDRVR";
    program.data_bytes = 4096;
    blanker::TextScreen screen;
    const int exit_code = common::run_program(
        program,
        [&] {
            screen = blanker::open_text_screen(program.output_is_console);
            common::at_call_site(program, 0x0100);
            run_operations(screen, run);
        },
        [&] { blanker::close_text_screen(screen); });
    if (!run.dump_path.empty()) {
        write_dump(run.dump_path);
    }
    return exit_code;
}
