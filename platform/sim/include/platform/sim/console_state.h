// State of the simulated machine's console and process services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace platform::sim {

struct SimConsole {
    // Every byte shown on the console: direct console output and writes to a handle that is the
    // console (handle 1 unless redirected, handle 2, CON).
    std::string output;
    // The console's cursor column (1 = first) and line width, for console_place().
    int column = 1;
    int width = 80;
    // Once standard output is redirected away from the console (redirect_standard_output),
    // handle 1 and direct console output go here instead.
    std::string redirected_output;
    // Once standard input is redirected (redirect_standard_input), handle 0 reads these bytes.
    std::string redirected_input;
    std::size_t redirected_input_position = 0;
    // DOS's extended Ctrl+C checking; DOS starts with it on here so that tests see the program
    // switch it off and put it back.
    bool break_checking = true;
    std::size_t free_memory_bytes = 400 * 1024;
    bool startup_room = true;
    std::uint16_t code_load_segment = 0x1A2F;
    TimeOfDay time{12, 0, 0, 0};
    // How often the program gave up its time slice (release_time_slice); it returns at once.
    std::size_t time_slices_released = 0;
};

}  // namespace platform::sim
