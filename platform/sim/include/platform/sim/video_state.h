// State of the simulated machine's display adapter and text memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video.h"

namespace platform::sim {

// Blank text memory: every cell a space in light grey on black.
std::vector<std::uint8_t> blank_text_memory(int columns, int rows);

struct SimVideo {
    // What function 0Fh and the BIOS data area report. A graphics mode keeps the number of
    // columns that the BIOS reports for it.
    std::uint8_t mode = 3;
    bool text_mode = true;
    int columns = 80;
    int rows = 25;
    DisplayKind kind = DisplayKind::vga;

    // Two bytes per cell, character first, row by row.
    std::vector<std::uint8_t> memory = blank_text_memory(80, 25);

    CursorPlace cursor;  // 0-based
    CursorShape shape;   // scan lines 6 to 7, the BIOS's own start shape
    std::uint8_t border = 0;

    // What the services were asked, for tests: every mode set, every cursor move and shape
    // change, every border write, in order, as "mode 3", "place 4 6", "shape 32 7", "border 16".
    std::vector<std::string> log;
    std::size_t status_reads = 0;  // reads of the CGA status port
    std::size_t bells = 0;         // bells sounded by the teletype service
};

}  // namespace platform::sim
