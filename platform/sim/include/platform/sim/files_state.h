// State of the simulated machine's drives, directories, files, devices and file faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/files.h"

namespace platform::sim {

// Whether another process holds a file so that this one cannot open it.
enum class OtherProcessLock : std::uint8_t {
    none,
    sharing,  // it has the file open in a sharing mode that denies us: extended error 20h
    lock,     // it has locked a region of the file: extended error 21h
};

struct SimFile {
    std::string bytes;
    bool read_only = false;
    OtherProcessLock locked = OtherProcessLock::none;
};

// One drive. Paths inside it are kept as DOS stores them, without the drive and the leading
// backslash, components joined by "\": "" is the root, "BATCH" and "BATCH\X.BAT" lie below it.
struct SimDrive {
    std::set<std::string> directories{""};
    std::map<std::string, SimFile> files;
    std::string current_directory;          // "" for the root
    std::optional<std::size_t> free_bytes;  // nothing: the disk never fills up
};

// A character device. The console is served by the console state; the others capture what is
// written and hand out their input once a test makes them ready.
struct SimCharacterDevice {
    bool ready = false;
    std::string output;
    std::string input;
};

// What a handle refers to.
enum class OpenKind : std::uint8_t {
    disk_file,
    device,
    redirected_input,   // standard input read from the console state's redirected_input
    redirected_output,  // standard output captured in the console state's redirected_output
};

// One entry of DOS's table of open files. Several handles may share one (handles 0, 1 and 2 share
// the console's entry, so raw mode set on one of them holds for all three).
struct SimOpenFile {
    int references = 0;  // handles that refer to it; 0 is a free entry
    OpenKind kind = OpenKind::disk_file;
    DosDevice device = DosDevice::none;
    char drive = 'C';
    std::string path;  // for a disk file, as SimDrive keeps it
    OpenAccess access = OpenAccess::read_write;
    std::uint32_t position = 0;
    std::uint16_t device_info = 0;  // for a device: its information word, raw-mode bit included
    bool written = false;
    // The bytes of the last reads in place of a disk file, where the program looks at them: each
    // read that goes on where the last one ended adds its bytes after theirs while the room of a
    // few blocks lasts, and any other starts the run again. read_run_end is the file
    // position where the run's bytes end.
    std::vector<std::uint8_t> read_view;
    std::uint32_t read_run_end = 0;
    // The place handed out for the next write of a disk file (dos_write_place).
    std::vector<std::uint8_t> write_place;
};

// A failure to give to a coming call of a service instead of doing it.
struct Fault {
    // "open", "create", "close", "read", "write", "seek_end", "get_device_info",
    // "set_device_info" or "current_directory".
    std::string service;
    // Which of the matching calls fails: 1 for the next one, 2 for the one after it, and so on.
    std::size_t nth = 1;
    // Only calls on this DOS path (open and create: the path given; handle calls: the file the
    // handle refers to), compared as DOS resolves it.
    std::optional<std::string> path;
    // Only calls on this handle (for "current_directory": the drive number asked, 0 = current).
    std::optional<Handle> handle;
    // The answer. A critical error fails the call with error 83 while the program's handler is
    // installed, and throws UnhandledCriticalError otherwise.
    DosStatus status;
    // What function 59h reports after the failure; by default what DOS reports for the status.
    std::optional<ExtendedError> extended;
};

struct SimFiles {
    std::map<char, SimDrive> drives{{'C', SimDrive{}}, {'D', SimDrive{}}};
    char current_drive = 'C';
    std::map<DosDevice, SimCharacterDevice> devices;
    // The process's handle table: each slot is free or names an entry of open_files.
    std::vector<std::optional<std::size_t>> handles;
    std::vector<SimOpenFile> open_files;
    std::vector<Fault> faults;
};

}  // namespace platform::sim
