// Control of the simulated machine, for tests only: reset it, set it up, inspect it, inject faults.
// Programs never include this header; they see only the platform headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/console_control.h"
#include "platform/sim/console_state.h"
#include "platform/sim/dos_state.h"
#include "platform/sim/files_control.h"
#include "platform/sim/files_state.h"
#include "platform/sim/keyboard_state.h"
#include "platform/sim/video_state.h"

namespace platform::sim {

// One DOS or BIOS call as the simulated machine saw it, in the order of the calls.
struct Call {
    std::string service;       // "open", "create", "close", "read", "write", "seek_end", ...
    std::uint16_t handle = 0;  // the handle it acted on, where it has one
    // The DOS path it was given (open, create); for a handle call the full path of the file the
    // handle refers to ("D:\BATCH\X.BAT"), or the device's name ("CON", "NUL").
    std::string path;
    // Bytes asked for (read) or given (write); for get_device_info and set_device_info the
    // information word answered or given.
    std::size_t count = 0;
    std::uint16_t error = 0;  // the DOS error it answered, 0 for success
};

// Thrown by the simulated machine when a test's script is used up where a real machine would
// wait for ever (a key read with no key left). It is not the programs' failure type, so it goes
// straight through their failure report to the test.
struct ScriptExhausted {
    std::string what;
};

// Everything the simulated machine holds.
struct Machine {
    SimDos dos;
    SimFiles files;
    SimConsole console;
    SimKeyboard keyboard;
    SimVideo video;
    std::vector<Call> calls;
};

// The one simulated machine of the process.
Machine& machine();

// Puts the machine back into its start state: DOS 3.30, drives C: and D: with empty roots and C:
// current with its root as current directory, plenty of memory, 20 handles with handles 0, 1 and
// 2 the console (3 AUX and 4 PRN, not ready), Ctrl+C checking on, no critical-error handler, the
// 80x25 colour screen, an empty keyboard, the time 12:00:00.00, no faults armed, an empty call
// log and no console output.
void reset();

// Appends a call to the log (used by the machine's services).
void log_call(Call call);

}  // namespace platform::sim
