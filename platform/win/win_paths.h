// The Windows machine's drive map and its walk of a DOS path: DOS's rules (dos_paths.h) mapped
// onto Windows folders.
#pragma once

#include <string>
#include <string_view>

#include "dos_paths.h"
#include "win_machine.h"

namespace platform::win {

struct ResolvedPath {
    PathTarget target = PathTarget::bad_path;
    std::uint8_t drive = 2;     // 0 = A
    std::wstring windows_path;  // the entry's full path with the \\?\ prefix, which no device name
                                // or trailing dot rule of Win32 touches
    DosDevice device = DosDevice::none;
    // A folder on the way below the drive's folder, or the entry itself, is a reparse point (a
    // symbolic link, a junction, a mount point): it may lead anywhere.
    bool through_reparse_point = false;
    std::size_t root_length = 0;  // the characters of windows_path that name the drive's folder
};

// The drive the program works on: the system's current drive.
std::uint8_t current_drive();

// Resolves a DOS path from the drive's root, without changing anything, and notes where it lies
// for the host's note.
ResolvedPath resolve_dos_path(std::string_view path);

// Whether an open file is the one its path names from the drive's folder on, where the path
// leads through no link that Windows's attributes did not show (wine shows a link to a file as
// the file itself): its final path is the drive folder's final path and then the same names.
bool leads_where_named(HANDLE file, const ResolvedPath& resolved);

// A path without the \\?\ prefix, as a user writes it, in UTF-8.
std::string shown_windows_path(const std::wstring& path);

}  // namespace platform::win
