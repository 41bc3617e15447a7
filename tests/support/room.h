// Whether the file system under a folder has room for what a test is about to write: bytes and
// files (inodes), as statvfs tells what an ordinary user may still take. A test that writes a
// great deal checks first and skips with the numbers when its file system is too small, instead
// of failing on a short write.
#pragma once

#include <sys/statvfs.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace test_support {

// Nothing when there is room for the bytes and the files; else the reason, with the numbers.
// Every file is counted as taking at least one block of the file system. A file system without
// a fixed number of files (btrfs, for one) reports none and is not held to one.
inline std::optional<std::string> short_of_room(const std::filesystem::path& folder, std::uintmax_t bytes,
                                                std::uintmax_t files) {
    struct statvfs volume {};
    if (statvfs(folder.c_str(), &volume) != 0) {
        return std::nullopt;  // not known: the test finds out itself
    }
    const std::uintmax_t block = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    const std::uintmax_t needed = bytes + files * block;
    const std::uintmax_t free_bytes = static_cast<std::uintmax_t>(volume.f_bavail) * block;
    const bool counts_files = volume.f_files != 0;
    if (free_bytes >= needed && (!counts_files || volume.f_favail >= files)) {
        return std::nullopt;
    }
    constexpr std::uintmax_t megabyte = 1000 * 1000;
    return "the file system under TMPDIR (" + folder.string() + ") has " + std::to_string(free_bytes / megabyte) +
           " MB and " + (counts_files ? std::to_string(volume.f_favail) : std::string("any number of")) +
           " files free; the test needs " + std::to_string(needed / megabyte + 1) + " MB and " +
           std::to_string(files) + " files";
}

}  // namespace test_support
