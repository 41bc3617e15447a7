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
// state as the caller has just looked at it. The directory is only opened when its listing has
// to be read.
std::optional<std::string> find_other_spelling(int root, const std::string& directory_path, const std::string& dos_name,
                                               const struct stat* known_state = nullptr);

}  // namespace platform::host
