// The entries that DOS's opens and creates reach: their type settled before anything opens them,
// their identity, their confinement beneath the drive, the sharing locks and the create.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "files/host_directory_index.h"
#include "note/host_failure_causes.h"
#include "files/host_file_layer_internal.h"
#include "signals/host_signals.h"
#include "host_system_calls.h"

namespace platform::host {

namespace {

// What taking a lock came to.
enum class Lock : std::uint8_t { taken, held_elsewhere, out_of_locks, unknown_to_the_file_system };

// Takes the DOS sharing lock of a handle: shared for reading, exclusive otherwise, on the whole
// file, held until the close. A lock that another process holds conflicts; a host out of locks
// (ENOLCK: its lock table is full, or a network file system's lock service does not answer)
// cannot promise the sharing check and says so. A file system that knows no locks at all is run
// without them, as DOS without SHARE.
Lock take_lock(int fd, OpenAccess access) {
    struct flock lock {};
    lock.l_type = access == OpenAccess::read ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (retry_after_signal(-1, fcntl, fd, F_SETLK, &lock) != 0) {
        switch (errno) {
            case EACCES:
            case EAGAIN:
                return Lock::held_elsewhere;
            case ENOLCK:
                return Lock::out_of_locks;
            default:
                return Lock::unknown_to_the_file_system;
        }
    }
    return Lock::taken;
}

}  // namespace

// A process's record locks on a file go with the first close of any of its descriptors of that
// file, so the handles that still have the file open take theirs again.
void take_locks_again(const OpenHandle& closed) {
    const HandleTable& table = handle_table();
    for (std::size_t index = 0; index < table.used_end; ++index) {
        const OpenHandle& other = table.handles[index];
        if (other.kind == HandleKind::disk && other.device == closed.device && other.inode == closed.inode) {
            take_lock(other.fd.get(), other.access);
        }
    }
}

// Whether another disk handle than this one has the same file open.
bool open_elsewhere(const OpenHandle& handle) {
    const HandleTable& table = handle_table();
    for (std::size_t index = 0; index < table.used_end; ++index) {
        const OpenHandle& other = table.handles[index];
        if (&other != &handle && other.kind == HandleKind::disk && other.device == handle.device &&
            other.inode == handle.inode) {
            return true;
        }
    }
    return false;
}

namespace {

int open_flags(OpenAccess access) {
    switch (access) {
        case OpenAccess::read:
            return O_RDONLY;
        case OpenAccess::write:
            return O_WRONLY;
        case OpenAccess::read_write:
            break;
    }
    return O_RDWR;
}

// The identity of the file that a standard handle is redirected to, learnt once: the process never
// points its standard handles elsewhere. Zero for a handle that is no regular file.
struct StandardFile {
    dev_t device = 0;
    ino_t inode = 0;
};

const std::array<StandardFile, 3>& standard_files() {
    static const std::array<StandardFile, 3> files = [] {
        std::array<StandardFile, 3> found{};
        for (int fd = 0; fd < 3; ++fd) {
            struct stat state {};
            if (fstat(fd, &state) == 0 && S_ISREG(state.st_mode)) {
                found[static_cast<std::size_t>(fd)] = {state.st_dev, state.st_ino};
            }
        }
        return found;
    }();
    return files;
}

// The name that an entry is opened by: its drive and its host path beneath the drive.
std::string entry_name(const ResolvedHostPath& resolved) {
    std::string name;
    name.reserve(2 + resolved.relative_path.size());
    name += static_cast<char>('A' + resolved.drive);
    name += ':';
    name += resolved.relative_path;
    return name;
}

// Whether an entry's name (see entry_name) is the one that a resolved path is opened by.
bool names_entry(std::string_view name, const ResolvedHostPath& resolved) {
    return name.size() == 2 + resolved.relative_path.size() &&
           name[0] == static_cast<char>('A' + resolved.drive) && name[1] == ':' &&
           name.substr(2) == resolved.relative_path;
}

// How the process has a file open already under another name than this one, if it has: one of
// its disk handles opened by another path or drive (its DOS path is in other), or a standard handle
// redirected to it. Opening the same name twice stays DOS's own matter, which allows it.
HostReason opening_under_another_name(const struct stat& state, const std::string& name,
                                      std::string* other_path = nullptr) {
    const HandleTable& table = handle_table();
    for (std::size_t index = 0; index < table.used_end; ++index) {
        const OpenHandle& other = table.handles[index];
        if (other.kind == HandleKind::disk && other.device == state.st_dev && other.inode == state.st_ino &&
            other.entry != name) {
            if (other_path != nullptr) {
                *other_path = other.dos_path;
            }
            return HostReason::open_elsewhere;
        }
    }
    const std::array<StandardFile, 3>& files = standard_files();
    for (std::size_t fd = 0; fd < files.size(); ++fd) {
        if (files[fd].inode != 0 && files[fd].device == state.st_dev && files[fd].inode == state.st_ino) {
            return fd == 0 ? HostReason::standard_input : HostReason::standard_output;
        }
    }
    return HostReason::none;
}

bool open_under_another_name(const struct stat& state, const std::string& name) {
    return opening_under_another_name(state, name) != HostReason::none;
}

// Tells the host's note why DOS's rules refuse an entry (facts_of_entry), in the order they
// refuse it.
void note_refusal_reason(const ResolvedHostPath& resolved, OpenAccess access, const struct stat& state) {
    std::string other;
    HostReason reason = HostReason::none;
    if (S_ISLNK(state.st_mode)) {
        struct stat target {};
        if (fstatat(resolved.root, resolved.relative_path.c_str(), &target, 0) == 0) {
            reason = opening_under_another_name(target, {}, &other);
        }
        reason = reason == HostReason::none ? HostReason::symbolic_link : reason;
    } else if (S_ISDIR(state.st_mode)) {
        reason = HostReason::directory;
    } else if (!S_ISREG(state.st_mode)) {
        reason = HostReason::not_a_file;
    } else if (access != OpenAccess::read) {
        reason = opening_under_another_name(state, entry_name(resolved), &other);
        if (reason == HostReason::none) {
            reason = state.st_nlink > 1 ? HostReason::more_links : HostReason::read_only;
        }
    }
    note_host_reason(reason, 0, other);
}

// The process that holds a lock which conflicts with this one, where the lock says (0 otherwise:
// a lock of an open file description names none).
pid_t lock_holder(int fd, OpenAccess access) {
    struct flock lock {};
    lock.l_type = access == OpenAccess::read ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (retry_after_signal(-1, fcntl, fd, F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK || lock.l_pid < 0) {
        return 0;
    }
    return lock.l_pid;
}

// What DOS's rules on opening (dos_answers.h) need to know of an entry, settled from its type
// alone, before anything opens it. A directory, a FIFO, a socket or a device node is no file. A
// file opened for writing must be no symbolic link either (DOS knows none, and a link to a file
// that is open here names that cause), must not be open here already under another name (then
// "open in this program", so that the program can tell it apart from a read-only file), and is
// read-only when it has more than one hard link (the other names may lie anywhere, also outside
// the drive) or when its owner's write bit is off (DOS's read-only file, also for root, whom the
// host's own permission checks let through).
EntryFacts facts_of_entry(const ResolvedHostPath& resolved, OpenAccess access, const struct stat& state) {
    EntryFacts facts;
    if (S_ISLNK(state.st_mode)) {
        facts.kind = EntryKind::other;
        struct stat target {};
        if (fstatat(resolved.root, resolved.relative_path.c_str(), &target, 0) == 0 &&
            open_under_another_name(target, {})) {
            facts.holder = Holder::this_program;
        }
        return facts;
    }
    if (!S_ISREG(state.st_mode)) {
        facts.kind = S_ISDIR(state.st_mode) ? EntryKind::directory : EntryKind::other;
        return facts;
    }
    if (access == OpenAccess::read) {
        return facts;
    }
    if (open_under_another_name(state, entry_name(resolved))) {
        facts.holder = Holder::this_program;
    }
    if (state.st_nlink > 1 || (state.st_mode & S_IWUSR) == 0) {
        facts.writable = Writable::read_only;
    }
    return facts;
}

// Takes the DOS sharing lock of a file that the open admitted; exclusive tells whether the
// program now holds it exclusively.
DosStatus lock_file(int fd, OpenAccess access, bool& exclusive) {
    Holder holder = Holder::nobody;
    exclusive = false;
    switch (take_lock(fd, access)) {
        case Lock::taken:
            exclusive = access != OpenAccess::read;
            break;
        case Lock::unknown_to_the_file_system:
            break;
        case Lock::held_elsewhere:
            holder = Holder::sharing;
            note_host_reason(HostReason::locked, lock_holder(fd, access));
            break;
        case Lock::out_of_locks:
            holder = Holder::share_full;
            break;
    }
    const std::optional<DosRefusal> refusal = refusal_of_open(EntryFacts{.holder = holder}, access);
    return refusal ? answer_refusal(*refusal) : DosStatus{};
}

// Gives the handle the file that the resolved path opened, under the entry's name (entry_name).
// A file that other handles have open as well is no handle's alone.
DosOpenAnswer place_disk_file(Handle handle, UniqueFd fd, OpenAccess access, const ResolvedHostPath& resolved,
                              const struct stat& state, std::string entry, bool exclusive) {
    bool alone = true;
    HandleTable& table = handle_table();
    for (std::size_t index = 0; index < table.used_end; ++index) {
        OpenHandle& other = table.handles[index];
        if (other.kind == HandleKind::disk && other.device == state.st_dev && other.inode == state.st_ino) {
            other.alone = false;
            alone = false;
        }
    }
    return place_handle(handle,
                        OpenHandle{.kind = HandleKind::disk,
                                   .fd = std::move(fd),
                                   .access = access,
                                   .drive = resolved.drive,
                                   .device = state.st_dev,
                                   .inode = state.st_ino,
                                   .known_empty = state.st_size == 0,
                                   .known_size = static_cast<std::uint64_t>(state.st_size),
                                   .exclusive = exclusive,
                                   .alone = alone,
                                   .unit =
                                       std::max<std::uint64_t>(static_cast<std::uint64_t>(state.st_blksize), 1),
                                   .entry = std::move(entry),
                                   .dos_path = host_file_state().last_used.dos_path});
}

// Opens for real the file that an O_PATH descriptor holds: through the descriptor's own entry in
// /proc, which names exactly that file and follows nothing else. Without /proc the path is opened
// once more in the same way, and the file it reaches must be the one whose type was settled.
int reopen_settled_file(int path_fd, const ResolvedHostPath& resolved, int flags, Links links,
                        const struct stat& settled) {
    // The process's own descriptor directory, opened once for the run, spares the walk through
    // /proc for every file; -1 when there is no /proc.
    HostFileState& host_state = host_file_state();
    if (!host_state.descriptors_looked_for) {
        host_state.descriptors_looked_for = true;
        host_state.descriptors = UniqueFd(open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (const int descriptors = host_state.descriptors.get(); descriptors >= 0) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", path_fd);
        return openat(descriptors, name, flags | O_CLOEXEC);
    }
    const int no_follow = links == Links::none ? O_NOFOLLOW : 0;
    UniqueFd again(open_beneath(resolved.root, resolved.relative_path, flags | O_NONBLOCK | no_follow, 0, links));
    if (!again.valid()) {
        return -1;
    }
    struct stat state {};
    if (fstat(again.get(), &state) != 0) {
        return -1;
    }
    if (state.st_dev != settled.st_dev || state.st_ino != settled.st_ino) {
        errno = EACCES;  // the entry was replaced between the two opens
        return -1;
    }
    const int flags_now = fcntl(again.get(), F_GETFL);
    if (flags_now >= 0) {
        fcntl(again.get(), F_SETFL, flags_now & ~O_NONBLOCK);
    }
    return again.release();
}

}  // namespace

// Opens an existing file: the entry is first reached with O_PATH, which opens nothing, and its
// type settled with fstat, so that no FIFO or device node is ever opened. Reading may follow
// symbolic links inside the drive; writing follows none, so that a file written is always an
// entry of the directory the DOS path names.
namespace {

// Which links a file opened for this access may pass, and the flags of its O_PATH open.
Links links_for(OpenAccess access) { return access == OpenAccess::read ? Links::inside_drive : Links::none; }

int path_flags_for(OpenAccess access) { return O_PATH | (links_for(access) == Links::none ? O_NOFOLLOW : 0); }

// Opens for real the entry that path_fd holds and whose state its fstat gave, once DOS's rules
// admit it, and takes its lock.
DosOpenAnswer open_settled_entry(Handle handle, const ResolvedHostPath& resolved, OpenAccess access,
                                 Existing existing, UniqueFd path_fd, struct stat state) {
    const Links links = links_for(access);
    if (const std::optional<DosRefusal> refusal =
            refusal_of_open(facts_of_entry(resolved, access, state), access)) {
        note_refusal_reason(resolved, access, state);
        return {answer_refusal(*refusal), 0};
    }
    UniqueFd fd(reopen_settled_file(path_fd.get(), resolved, open_flags(access) | O_NOCTTY, links, state));
    if (!fd.valid()) {
        return {answer_host_error(errno, Work::open, FailingUnit::disk), 0};
    }
    path_fd = UniqueFd();
    bool exclusive = false;
    if (const DosStatus status = lock_file(fd.get(), access, exclusive); !status.ok()) {
        return {status, 0};
    }
    if (existing == Existing::cut) {
        if (retry_after_signal(-1, ftruncate, fd.get(), 0) != 0) {
            return {answer_host_error(errno, Work::write, FailingUnit::disk), 0};
        }
        state.st_size = 0;
    }
    return place_disk_file(handle, std::move(fd), access, resolved, state, entry_name(resolved), exclusive);
}

}  // namespace

DosOpenAnswer open_existing_file(Handle handle, const ResolvedHostPath& resolved, OpenAccess access,
                                 Existing existing) {
    UniqueFd path_fd(
        open_beneath(resolved.root, resolved.relative_path, path_flags_for(access), 0, links_for(access)));
    if (!path_fd.valid()) {
        // A link on the way of a file written (ELOOP) is refused with 5, like the link itself.
        return {answer_host_error(errno, Work::open, FailingUnit::disk), 0};
    }
    struct stat state {};
    if (fstat(path_fd.get(), &state) != 0) {
        return {answer_host_error(errno, Work::open, FailingUnit::disk), 0};
    }
    return open_settled_entry(handle, resolved, access, existing, std::move(path_fd), state);
}

std::optional<DosOpenAnswer> open_as_stored(Handle handle, std::string_view dos_path, OpenAccess access,
                                            StoredSpelling& stored) {
    stored = StoredSpelling::unknown;
    const std::optional<ResolvedHostPath> resolved = resolve_as_stored(dos_path);
    if (!resolved) {
        return std::nullopt;
    }
    UniqueFd path_fd;
    // Beneath the held folder, the open crosses no mount: the one change on the way that the
    // hold's watches do not report is then caught here, and the hold let go.
    if (links_for(access) == Links::none && is_held_folder(resolved->root, resolved->directory_path)) {
        path_fd =
            UniqueFd(open_beneath_on_one_mount(resolved->root, resolved->relative_path, path_flags_for(access)));
        if (!path_fd.valid() && errno == ENOENT) {
            stored = StoredSpelling::missing_beneath_hold;
            return std::nullopt;
        }
        if (!path_fd.valid() && errno != ELOOP) {
            drop_held_folder();
        }
    }
    if (!path_fd.valid()) {
        path_fd = UniqueFd(
            open_beneath(resolved->root, resolved->relative_path, path_flags_for(access), 0, links_for(access)));
    }
    if (!path_fd.valid()) {
        if (errno == ENOENT) {
            stored = StoredSpelling::missing;
        }
        return std::nullopt;
    }
    struct stat state {};
    if (fstat(path_fd.get(), &state) != 0) {
        return DosOpenAnswer{answer_host_error(errno, Work::open, FailingUnit::disk), 0};
    }
    return open_settled_entry(handle, *resolved, access, Existing::keep, std::move(path_fd), state);
}

namespace {

// Looks at every directory on the way to the entry and at the entry itself without following a
// symbolic link: true, with the entry's state, when each directory is one and the entry exists.
// For a file in a folder of the drive that is two stats, where opening the entry beneath the
// drive to look at it takes an open, an fstat and a close.
bool names_without_links(const ResolvedHostPath& resolved, struct stat& state) {
    for (std::size_t slash = resolved.relative_path.find('/'); slash != std::string::npos;
         slash = resolved.relative_path.find('/', slash + 1)) {
        const std::string directory = resolved.relative_path.substr(0, slash);
        if (fstatat(resolved.root, directory.c_str(), &state, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(state.st_mode)) {
            return false;
        }
    }
    return fstatat(resolved.root, resolved.relative_path.c_str(), &state, AT_SYMLINK_NOFOLLOW) == 0;
}

// names_without_links for the entry of a kept creation. In a held folder two or more directories
// beneath the drive, the hold's watches prove the way (one read, which also takes the report of
// the create itself that the next look-up would read) and the entry is looked at in the held
// directory: two calls however deep the folder, where a stat of each directory costs one more
// for every directory past the first. A folder one directory deep keeps its two stats, as cheap.
bool names_kept_entry(const ResolvedHostPath& resolved, struct stat& state) {
    const std::string& path = resolved.relative_path;
    const std::size_t last = path.rfind('/');
    if (last != std::string::npos && path.find('/') != last) {
        if (const std::optional<struct stat> held =
                held_entry_state(resolved.root, resolved.directory_path, path.c_str() + last + 1)) {
            state = *held;
            return true;
        }
        if (is_held_folder(resolved.root, resolved.directory_path)) {
            return false;  // the way is proved and the entry is missing from the held folder
        }
    }
    return names_without_links(resolved, state);
}

}  // namespace

// The open for writing of a kept creation's name, found without a look-up: the name spelled as
// DOS stores it is reached beneath the drive without following anything, and must be the kept
// file. Nothing when it is not (the look-up then runs as for any other open), or when there is
// no free handle.
std::optional<DosOpenAnswer> open_kept_creation(std::string_view dos_path, OpenAccess access, KeptCreation& kept) {
    if (access == OpenAccess::read || !free_handle()) {
        return std::nullopt;
    }
    const std::optional<ResolvedHostPath> resolved = resolve_as_stored(dos_path);
    if (!resolved || !names_entry(kept.entry, *resolved)) {
        return std::nullopt;
    }
    struct stat state {};
    if (!names_kept_entry(*resolved, state) || state.st_dev != kept.device || state.st_ino != kept.inode) {
        return std::nullopt;
    }
    // The entry spelled as stored exists, so the look-up would have given it too.
    if (const std::optional<DosRefusal> refusal =
            refusal_of_open(facts_of_entry(*resolved, access, state), access)) {
        kept = KeptCreation{};
        note_refusal_reason(*resolved, access, state);
        return DosOpenAnswer{answer_refusal(*refusal), 0};
    }
    return place_disk_file(*free_handle(), std::move(kept.fd), access, *resolved, state, std::move(kept.entry),
                           kept.exclusive);
}

// Creates a new file without following any symbolic link: O_EXCL makes a link in the new name's
// place an existing entry, which is then refused like any other link.
DosOpenAnswer create_new_file(Handle handle, const ResolvedHostPath& resolved) {
    UniqueFd fd(open_beneath(resolved.root, resolved.relative_path,
                             O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_NONBLOCK, 0666, Links::none));
    if (!fd.valid()) {
        const int error = errno;
        if (error == EEXIST) {
            // The look-up of a create leaves the name's own spelling to this call, or someone made
            // the entry since: DOS's create cuts it like any existing file.
            return open_existing_file(handle, resolved, OpenAccess::read_write, Existing::cut);
        }
        if (is_space_error(error) || error == EMLINK) {
            // The create's own error is the note's, not that of the look-up before it.
            note_host_error(error);
            return {answer_dos_error(dos_error::access_denied, extended_error::cannot_make_directory_entry), 0};
        }
        if (error == ENOENT) {
            // The folder went away since the look-up: DOS's create answers a missing path.
            note_host_error(error);
            return {answer_dos_error(dos_error::path_not_found), 0};
        }
        if (error == EACCES) {
            note_host_reason(HostReason::folder_not_writable);
        }
        return {answer_host_error(error, Work::open, FailingUnit::disk), 0};
    }
    struct stat state {};
    if (fstat(fd.get(), &state) != 0) {
        return {answer_host_error(errno, Work::open, FailingUnit::disk), 0};
    }
    bool exclusive = false;
    if (const DosStatus status = lock_file(fd.get(), OpenAccess::read_write, exclusive); !status.ok()) {
        return {status, 0};
    }
    const DosOpenAnswer placed = place_disk_file(handle, std::move(fd), OpenAccess::read_write, resolved, state,
                                                 entry_name(resolved), exclusive);
    handle_table().handles[handle].created = true;
    return placed;
}

OpenStart start_open(std::string_view dos_path, PathUse use, std::optional<ResolvedHostPath>&& looked_up,
                     StoredSpelling stored) {
    check_termination_request();
    ignore_file_size_signal();
    OpenStart start;
    const std::optional<Handle> handle = free_handle();
    if (!handle) {
        start.refusal = answer_dos_error(dos_error::too_many_open_files);
        return start;
    }
    start.handle = *handle;
    if (looked_up) {
        start.path = std::move(*looked_up);
    } else {
        start.path = resolve_dos_path(dos_path, use, stored);
    }
    const std::uint16_t error = start.path.error != 0 ? start.path.error : refusal_of_path(start.path.target, use);
    if (error != 0) {
        start.refusal = answer_dos_error(error);
    }
    return start;
}

}  // namespace platform::host
