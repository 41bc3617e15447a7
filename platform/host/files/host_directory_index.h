// The directory index of case-insensitive matching: the host name of an entry that DOS knows by
// its upper-case name but that the host spells in other case, from a listing of the directory
// kept for the run and trusted only while it is proved current (host_directory_index.cpp).
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace platform::host {

// The host name of an entry that DOS knows as dos_name but that is spelled in other case, in the
// directory beneath the drive's directory (root); known_state, when given, is the directory's
// state as the caller has just looked at it, or as the held folder keeps it (from_hold: the
// changes reported were taken by held_folder_state just before). The directory is only opened
// when its listing has to be read.
std::optional<std::string> find_other_spelling(int root, const std::string& directory_path,
                                               const std::string& dos_name,
                                               const struct stat* known_state = nullptr, bool from_hold = false);

// Whether the folder at directory_path beneath root is the held folder (HeldFolder), asking the
// host nothing: an open that relies on the hold must then refuse to cross a mount.
bool is_held_folder(int root, const std::string& directory_path);

// The held folder's state when the folder at directory_path beneath root is held and no watch
// has reported a change on its way since the hold. Takes the changes reported first (one read
// of the watch descriptor), which keeps the directory index current as well.
std::optional<struct stat> held_folder_state(int root, const std::string& directory_path);

// The state of the entry name in the held folder, looked at without following a link, when the
// folder at directory_path beneath root is held and no watch has reported a change on its way
// (held_folder_state, one read): every directory on the way is then proved unchanged without a
// look at any of them. Nothing when the folder is not held or the entry is missing.
std::optional<struct stat> held_entry_state(int root, const std::string& directory_path, const char* name);

// Holds the folder at directory_path (not empty) beneath root, the kept directory of a drive,
// when its file system lets watches see every change and no mount lies on the way; a path that
// cannot be held is not tried again.
void hold_folder(int root, const std::string& directory_path);

// Lets the hold go: the open on its way crossed a mount, or root is about to be closed.
void drop_held_folder();

// Forgets the held folder, the one refused and the candidate when they lie beneath root, a drive's
// directory about to be closed, letting every watch on the way go.
void forget_folders_beneath(int root);

}  // namespace platform::host
