// Control of the simulated machine's drives, files and devices, for tests: set them up, look at
// them, make them fail. Paths are DOS paths ("D:\BATCH\X.BAT", "x.bat", "\SUB"), resolved from
// the current drive and directory as DOS resolves them and kept as DOS stores the names. A
// request that makes no sense for the machine's state (a missing drive, a file where a directory
// should be) throws std::logic_error: it is a fault of the test, not of the program.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/sim/files_state.h"

namespace platform::sim {

enum class FileAttribute : std::uint8_t { normal, read_only };

// Adds a drive with an empty root (a drive that exists already is left as it is).
void add_drive(char letter);

// Takes a drive away, with everything on it; it must not be the current drive.
void remove_drive(char letter);

// Adds a directory and every missing directory on the way to it.
void add_directory(std::string_view dos_path);

// Adds a file (or replaces one) with these bytes; missing directories on the way are added.
void add_file(std::string_view dos_path, std::string bytes, FileAttribute attribute = FileAttribute::normal);

// The bytes of a file, or nothing when there is no such file.
std::optional<std::string> file_bytes(std::string_view dos_path);

// Whether a directory exists (the root of an existing drive does).
bool directory_exists(std::string_view dos_path);

// The names stored in a directory, files and directories together, in DOS's stored form,
// sorted; the directory must exist.
std::vector<std::string> directory_names(std::string_view dos_path);

// Sets or clears the read-only attribute of an existing file.
void set_file_attribute(std::string_view dos_path, FileAttribute attribute);

// Makes another process hold an existing file, so that opening or creating it is refused with
// error 5 and extended error 20h (sharing) or 21h (lock); OtherProcessLock::none lets it go.
void lock_file(std::string_view dos_path, OtherProcessLock lock);

// Makes a drive's disk fill up after this many more bytes (nothing: it never fills up). Only the
// bytes that make files longer count; cutting a file off gives its bytes back. The write that
// crosses the limit writes what fits and answers the smaller count.
void set_disk_room(char letter, std::optional<std::size_t> bytes);

// Sets the current drive (it must exist).
void set_current_drive(char letter);

// Sets the current directory of a drive; the directory must exist.
void set_current_directory(char letter, std::string_view dos_path);

// Sets how many handles the process has, the five standard ones included (20 after reset).
// Open handles beyond the new limit are dropped.
void set_handle_limit(std::size_t handles);

// Makes a character device other than CON and NUL answer (ready) or answer "not ready"
// (the start state). A ready device keeps what is written in devices[device].output and reads
// from devices[device].input.
enum class DeviceReadiness : std::uint8_t { not_ready, ready };
void set_device_readiness(DosDevice device, DeviceReadiness readiness);

// The state of a character device other than CON and NUL.
SimCharacterDevice& device_state(DosDevice device);

// A fault that answers the next call of a service with a DOS error code (set nth, path, handle
// or extended on it for more).
Fault failing_call(std::string service, std::uint16_t error);

// A fault that makes the next call of a service meet a critical error.
Fault critical_call(std::string service, CriticalError error);

// Arms a fault: the nth matching call of its service fails with its status instead of running.
void arm_fault(Fault fault);

// Faults armed but not yet given to a call.
std::size_t armed_fault_count();

// The handles from 5 up that are open, lowest first: what the program has left open.
std::vector<Handle> open_program_handles();

// The full DOS path ("D:\BATCH\X.BAT") that a path resolves to, as the machine compares paths.
std::string resolved_path(std::string_view dos_path);

}  // namespace platform::sim
