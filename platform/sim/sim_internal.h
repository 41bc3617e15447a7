// What the simulated machine's services share among themselves: path resolution, the handle
// table, faults, failure answers and console output. Not for tests or programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_names.h"
#include "dos_answers.h"
#include "dos_paths.h"
#include "platform/sim/machine.h"

namespace platform::sim {

struct ResolvedSimPath {
    PathTarget target = PathTarget::bad_path;
    char drive = 'C';
    std::string directory;  // the stored key of the directory the walk ends in
    std::string key;        // the stored key of the named entry itself (the directory for "." and "..")
    DosDevice device = DosDevice::none;
    // How faults and the call log name it: "D:\BATCH\X.BAT", a device's own name ("NUL"), or the
    // upper-cased path as given when it does not parse.
    std::string canonical;
};

// Resolves a DOS path from the current drive and directory, without changing anything: DOS's
// walk rules (dos_paths.h) mapped onto the simulated drives.
ResolvedSimPath resolve_path(const SimFiles& files, std::string_view path);

// The stored names of a key's components: "BATCH\\SUB" gives BATCH and SUB, "" none.
std::vector<std::string> split_key(const std::string& key);

// The key of a directory's entry named name.
std::string child_key(const std::string& directory, const std::string& name);

// The full DOS path of a key on a drive: 'D' and "BATCH\X.BAT" give "D:\BATCH\X.BAT".
std::string full_dos_path(char drive, const std::string& key);

// Puts handles 0 to 4 in place: 0, 1 and 2 sharing the console, 3 AUX and 4 PRN.
void set_up_standard_handles(SimFiles& files);

// The open-file entry behind a handle, or nothing for a handle that is not open.
SimOpenFile* open_file_of(SimFiles& files, Handle handle);

// Opens a new entry and gives it the lowest free handle; nothing when every handle is in use.
std::optional<Handle> open_handle(SimFiles& files, SimOpenFile entry);

// Points a handle at a new entry, dropping what it referred to before.
void replace_handle(SimFiles& files, Handle handle, SimOpenFile entry);

// Drops a handle's reference to its entry.
void close_handle(SimFiles& files, Handle handle);

// The name of what an open entry refers to, as the call log and faults name it.
std::string entry_path(const SimOpenFile& entry);

// The fault armed for this call, taken from the armed ones; nothing when the call runs.
std::optional<Fault> take_fault(std::string_view service, std::optional<Handle> handle,
                                std::string_view canonical_path);

// Answers a failed call: records the error in the call (logged by the caller), in the extended
// error, and throws UnhandledCriticalError for a critical error without the program's handler.
// A critical error's answer carries error 83.
DosStatus fail_call(Call& call, DosStatus status, std::optional<ExtendedError> extended = {});

// A plain DOS error as a status.
DosStatus dos_failure(std::uint16_t error);

// A critical error that a character device's driver reported, as a status.
DosStatus character_device_failure(std::uint8_t code);

// Shows one byte on the console's screen, moving the column as the BIOS teletype does.
void show_on_console(SimConsole& console, std::uint8_t byte);

// Takes the next key the user types for a DOS console read; throws ScriptExhausted when the
// test's keys are used up.
KeyPress take_typed_key(SimKeyboard& keyboard, std::string_view reader);

}  // namespace platform::sim
