// The host as one machine, and the map of the host: the record that holds every piece of state the
// host keeps for a run, a member a family, built in the order of its members and destroyed in the
// reverse order. The families reach their members through the accessors their own headers
// declare, which host_machine.cpp defines over the machine of the run in force.
//
// Below, every header of the host under the heading of its family, from the bottom up: a unit (a
// header and its source) includes only the headers under its own heading and the headings above
// it, and the sources of services that have no header of their own (host_files.cpp,
// host_clock.cpp, ...) stand above them all (scripts/measure-code checks both). Each folder of platform/host is one family; the machine, the system calls and the option
// answer of the process entries stand at the top of the folder. Three families reach over
// others: the console's output stream and the note's causes sit low, so that everything that
// answers can reach them, the console's services and the note's making high, over what they use;
// the keyboard's decoder sits below the terminal's terminfo entry, which reads the key strings it
// names, its buffer above the screen, whose bell it sounds.
#pragma once

// ---- system calls: UniqueFd, retry_after_signal, write_all, write_all_at, close_descriptor,
// open_resolved_beneath.
#include "host_system_calls.h"

// ---- signals (signals/): the termination flag and its wake-up pipe (install_termination_handlers,
// check_termination_request), the waits (wait_until_readable, wait_until_writable) and their
// companion (HostWaits); the time of day (host_clock.cpp). The flag, the pipe and the terminal's
// signal flags are the process's and stay static, since a signal handler reaches them.
#include "signals/host_signals.h"

// ---- note, its causes (note/): HostNote, the note's record, and the causes of failure answers as
// the file layer and the console tell them (note_host_error, note_host_reason,
// settle_failure_answer).
#include "note/host_failure_causes.h"

// ---- console, its output stream (console/): ConsoleOutput, the output gathered for standard
// output (flush_console_output, write_standard_output), its routes to a screen, and the standard
// descriptors kept open from the start (reserve_standard_descriptors).
#include "console/host_console_output.h"

// ---- files (files/): the tuning for tests (FileTuning); the one table from host errors to DOS's
// (plain_dos_error); the space budget (SpaceBudget, grant_space); HostFileState, what one call
// leaves for the next and the caches, and the gate (settle_previous_call); DOS's answers
// (answer_dos_error, answer_critical_error, last_dos_failure); the opening beneath a drive
// (open_beneath); the directory index (find_other_spelling, hold_folder); the walk of a path
// through the host directories (walk_host_path); the path resolver (drive_directory,
// resolve_dos_path, resolve_as_stored, hold_folder_of); the handle table and the operations the file services
// share (HandleTable, OpenHandle, answer_host_error, read_disk, write_disk, close_disk).
#include "files/host_files_internal.h"
#include "files/host_error_table.h"
#include "files/host_space_budget.h"
#include "files/host_file_state.h"
#include "files/host_dos.h"
#include "files/host_open_beneath.h"
#include "files/host_directory_index.h"
#include "files/host_path_walk.h"
#include "files/host_paths.h"
#include "files/host_file_layer_internal.h"

// ---- terminal, its text (terminal/): code page 437 (cp437_glyph, cp437_code), the locale's
// character set (CharacterSet, terminal_character_set, terminal_text) and the grammar of what a
// terminal sends that is no typed text (scan_sequence).
#include "terminal/host_cp437.h"
#include "terminal/host_character_set.h"
#include "terminal/host_terminal_sequences.h"

// ---- keyboard, its decoder (keyboard/): the PC's keys (cursor_key, function_key, control_key)
// and the decoder of a terminal's bytes into them (make_key_decoder, decode_key), which names the
// terminfo key strings it needs (key_capability_names).
#include "keyboard/host_pc_keys.h"
#include "keyboard/host_key_decoder.h"

// ---- terminal, its session (terminal/): the one reading of the terminfo entry (TerminfoEntry,
// load_terminfo, terminfo_string), the renderer (render_picture, hand_back) and the session
// (TerminalSession: terminal_fd, set_input_mode, terminal_size, send_to_terminal,
// close_terminal), which draws the screen through the part the screen hands it (ScreenPart).
#include "terminal/host_terminal_terminfo.h"
#include "terminal/host_terminal_renderer.h"
#include "terminal/host_terminal_session.h"
#include "terminal/host_terminal.h"

// ---- video (video/): HostScreen, the video memory of the terminal's size and what the terminal
// shows of it (present, sound_bell, end_screen).
#include "video/host_video.h"

// ---- keyboard, its buffer (keyboard/): HostKeyboard, the BIOS buffer over the terminal
// (push_typed_key, discard_typed_keys) and the pacing of empty polls (empty_poll_wait_ms).
#include "keyboard/host_keyboard.h"

// ---- console, its services (console/): HostConsole, DOS's console services over the output
// stream: reading a key, the start-up pause's pacing, the Ctrl+C checking.
#include "console/host_console.h"

// ---- note, its making (note/): the note's text (host_note_text), written by the process entry
// (include/platform/host/host_note.h: begin_host_note, write_host_note).
#include "note/host_failure_note.h"

// ---- the machine: its lifetime for the process entries (include/platform/host/host_machine_run.h,
// host_machine.cpp) and its records below.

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
