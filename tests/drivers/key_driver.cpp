// A test-only program that shows what the host's keyboard makes of a real terminal's keys, and
// runs the message entry as a program of its own, so that the end-to-end tests can type at them.
//
//   key_driver keys COUNT   prints "ready", then for each of COUNT keys read with the enhanced
//                           functions a line "key CC SS" (character and scan code in hex)
//   key_driver entry        a program like the blanker's prompt phase: clears the screen, prints
//                           "Type:", reads a line with the line editor and prints it between
//                           brackets; Ctrl+C or Ctrl+Break there ends it with the break report
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "blanker/keyboard_input.h"
#include "blanker/line_editor.h"
#include "blanker/text_screen.h"
#include "common/program.h"
#include "platform/host/host_machine_run.h"
#include "platform/keyboard.h"

namespace {

void write_text(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (written <= 0) {
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

int show_keys(int count) {
    // The first look at the keyboard sets the terminal up for keys; only then may they come.
    (void)platform::peek_key(platform::KeyService::enhanced);
    write_text("ready\n");
    for (int index = 0; index < count; ++index) {
        const platform::KeyPress key = platform::read_key(platform::KeyService::enhanced);
        char line[32];
        std::snprintf(line, sizeof line, "key %02X %02X\n", key.character, key.scan);
        write_text(line);
    }
    return 0;
}

int run_entry() {
    common::Program program;
    program.module_name = "KEYDRIVE";
    program.data_bytes = 4096;
    blanker::TextScreen screen;
    return common::run_program(
        program,
        [&] {
            screen = blanker::open_text_screen(program.output_is_console);
            blanker::clear_screen(screen);
            blanker::print_line(screen, "Type:");
            const blanker::Keyboard keyboard = blanker::open_keyboard(program.input_is_console);
            const std::string text = blanker::read_line(screen, keyboard, "", blanker::EntryEnd::line_end);
            blanker::print_line(screen, "[" + text + "]");
        },
        [&] { blanker::close_text_screen(screen); });
}

}  // namespace

int main(int argc, char** argv) {
    const platform::host::HostMachineRun machine;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "keys" && argc > 2) {
        return show_keys(std::atoi(argv[2]));
    }
    if (mode == "entry") {
        return run_entry();
    }
    std::cerr << "usage: key_driver keys COUNT | key_driver entry\n";
    return 2;
}
