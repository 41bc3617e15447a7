// What the file system under a folder offers the host's directory watches (inotify), asked of the
// file system itself: whether every change to its entries passes through this kernel, where a
// watch sees it (an overlay too: the kernel lets no one change the layers of a mounted overlay),
// or may come from beneath it (a FUSE server, another machine), where no watch can be believed. The host holds a folder only where watches see every
// change, and the tests of the hold expect one only there.
#pragma once

#include <linux/magic.h>
#include <sys/statfs.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace test_support {

enum class WatchedChanges {
    every,    // local disk and memory file systems
    not_all,  // overlays, FUSE and network file systems
    unknown,  // a kind these tests do not know: no claim either way
};

struct FileSystemKind {
    unsigned long type = 0;  // statfs's f_type, 0 when it could not be asked
    WatchedChanges watched = WatchedChanges::unknown;
};

inline FileSystemKind file_system_kind(const std::filesystem::path& folder) {
    struct statfs volume {};
    if (statfs(folder.c_str(), &volume) != 0) {
        return {};
    }
    const auto type = static_cast<unsigned long>(volume.f_type);
    switch (type) {
        case EXT4_SUPER_MAGIC:
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case RAMFS_MAGIC:
        case F2FS_SUPER_MAGIC:
        case OVERLAYFS_SUPER_MAGIC:
            return {type, WatchedChanges::every};
        case FUSE_SUPER_MAGIC:
        case NFS_SUPER_MAGIC:
        case SMB_SUPER_MAGIC:
        case CIFS_SUPER_MAGIC:
        case SMB2_SUPER_MAGIC:
        case V9FS_MAGIC:
        case CEPH_SUPER_MAGIC:
        case CODA_SUPER_MAGIC:
        case AFS_FS_MAGIC:
            return {type, WatchedChanges::not_all};
        default:
            return {type, WatchedChanges::unknown};
    }
}

// The reason a test gives when the file system under the folder holds no folder.
inline std::string no_hold_on(const std::filesystem::path& folder) {
    const FileSystemKind kind = file_system_kind(folder);
    std::ostringstream reason;
    reason << "the file system under TMPDIR (type 0x" << std::hex << kind.type << ") "
           << (kind.watched == WatchedChanges::not_all ? "may change beneath the kernel's watches"
                                                       : "is one the host does not trust its watches on")
           << ", so the host holds no folder there";
    return reason.str();
}

}  // namespace test_support
