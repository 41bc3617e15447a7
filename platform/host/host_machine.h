// The host as one machine: the record that holds every piece of state the host keeps for a run,
// a member a family, built in the order of its members and destroyed in the reverse order. The
// families reach their members through the accessors their own headers declare, which
// host_machine.cpp defines over the machine of the run in force.
//
// The map of the host, a family at a time: its record here, then the header of its functions.
//   files     HostFiles: HostFileState (host_file_state.h), HandleTable and the services' shared
//             operations (host_file_layer_internal.h), DOS's answers (host_dos.h, host_error_table.h),
//             paths (host_paths.h), the directory index (host_directory_index.h), the space budget
//             (host_space_budget.h), the tuning for tests (host_files_internal.h)
//   console   HostConsole (host_console.h): handle 1, direct output, the pause, Ctrl+C checking
//   keyboard  HostKeyboard (host_keyboard.h), the key decoder (host_key_decoder.h, host_mouse_reports.h)
//   terminal  TerminalSession (host_terminal_session.h, host_terminal.h), TerminfoEntry
//             (host_terminal_terminfo.h), the character set (host_character_set.h, host_cp437.h)
//   video     HostScreen (host_video.h), drawn by the renderer (host_terminal_renderer.h)
//   note      HostNote (host_failure_note.h), written by the process entry (host_note.h)
//   signals   HostWaits (host_signals.h); the termination flag, the wake-up pipe and the terminal's
//             signal flags are the process's and stay static, since a signal handler reaches them
//   system    UniqueFd, retry_after_signal, write_all, open_resolved_beneath (host_system_calls.h)
#pragma once

#include "host_character_set.h"
#include "host_console.h"
#include "host_dos.h"
#include "host_failure_note.h"
#include "host_file_layer_internal.h"
#include "host_file_state.h"
#include "host_keyboard.h"
#include "host_signals.h"
#include "host_terminal.h"
#include "host_terminal_session.h"
#include "host_terminal_terminfo.h"
#include "host_video.h"

namespace platform::host {

// The file family: today's state (what one call leaves for the next, the caches), the handle
// table, the last failure that function 59h tells, and what the kernel was found to offer.
struct HostFiles {
    // Built before the handle table and destroyed after it: the table's last closes read it.
    HostFileState state;
    HandleTable handles;
    ExtendedError last_failure{};
    bool critical_handler = false;  // the program's critical-error handler is installed
    KernelBeneath kernel_beneath = KernelBeneath::unknown;
};

// Opens each closed standard descriptor on /dev/null when the machine is built, before any
// member opens a descriptor of its own.
struct StandardDescriptors {
    StandardDescriptors() { reserve_standard_descriptors(); }
};

// Gives the terminal back (its modes, colours and cursor) when the machine is destroyed, first of
// all, while the console and the files still live.
struct TerminalGivenBack {
    TerminalGivenBack() = default;
    TerminalGivenBack(const TerminalGivenBack&) = delete;
    TerminalGivenBack& operator=(const TerminalGivenBack&) = delete;
    ~TerminalGivenBack() { close_terminal(); }
};

struct HostMachine {
    StandardDescriptors standard_descriptors;
    HostNote note;
    HostWaits signals;
    HostFiles files;
    // Destroyed before the files: its gathered output goes out while the handle table lives.
    HostConsole console;
    TerminalSession terminal;
    TerminfoEntry terminfo;
    std::shared_ptr<const CharacterSet> character_set;  // the locale's, settled at its first use
    HostScreen video;
    HostKeyboard keyboard;
    TerminalGivenBack terminal_given_back;
};

}  // namespace platform::host
