// The directory index: the listings that case-insensitive matching keeps of the directories it
// has looked into, each trusted only while it is proved to tell what reading the directory now
// would tell.
//
// On a file system whose every change passes through this kernel, a listing is watched
// (inotify): the watch is set before the directory is read, and the changes it reports, the
// program's own creates among them, are applied to the listing before each use, so the listing is
// exact. A full event queue forgets every listing. Elsewhere (network file systems, FUSE, no
// watch left), a listing is trusted only while the directory's change time is the
// one it had when it was read, and only when it was read at least one time stamp step after that
// change time: a change made later then bears a later change time, however coarse the file
// system's time stamps are. The step is read off the change time itself (a file system whose
// steps are whole seconds writes no fractions), so it is never taken finer than it is.
#include "files/host_directory_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/host_file_state.h"
#include "files/host_open_beneath.h"
#include "files/host_files_internal.h"
#include "platform/dos_names.h"

namespace platform::host {

namespace {

constexpr std::uint32_t watched_changes =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;

constexpr long long second_ns = 1'000'000'000;

long long nanoseconds(const timespec& time) { return time.tv_sec * second_ns + time.tv_nsec; }

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The clock that the kernel stamps changes with: a change made after this reading bears a change
// time at or after it (before rounding to the file system's step).
timespec change_clock_now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

// The coarsest time stamp step that this time stamp allows: the largest power of ten of
// nanoseconds (up to a second), or twice that, that divides it; 2 seconds for an even whole
// second. A file system's time stamps are all multiples of its step, so the step is never finer
// than this; on a file system with fine steps it is seldom coarser than a microsecond.
long long coarsest_step_ns(const timespec& time) {
    if (time.tv_nsec == 0) {
        return time.tv_sec % 2 == 0 ? 2 * second_ns : second_ns;
    }
    long long step = 1;
    long long rest = time.tv_nsec;
    while (rest % 10 == 0) {
        rest /= 10;
        step *= 10;
    }
    return rest % 2 == 0 ? 2 * step : step;
}

// Whether every change to entries of the directory passes through this kernel, so that a watch
// sees it: local file systems, and overlays, whose layers the kernel lets no one change beneath a
// mounted overlay (what such a change does is undefined). Network file systems and FUSE may
// change beneath it.
bool changes_seen_by_watches(int directory) {
    struct statfs volume {};
    if (fstatfs(directory, &volume) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(volume.f_type)) {
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case RAMFS_MAGIC:
        case OVERLAYFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
        case MSDOS_SUPER_MAGIC:
        case 0x2011BAB0UL:  // exFAT
        case 0x3153464AUL:  // JFS
        case REISERFS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

bool same_directory(const DirectoryListing& listing, const struct stat& state) {
    return listing.device == state.st_dev && listing.inode == state.st_ino;
}

DirectoryListing* find_listing(DirectoryIndex& index, const struct stat& state) {
    for (DirectoryListing& listing : index.listings) {
        if (same_directory(listing, state)) {
            return &listing;
        }
    }
    return nullptr;
}

// Forgets every listing, and with the watch descriptor every watch.
void forget_all(DirectoryIndex& index) {
    index.listings.clear();
    index.held = HeldFolder{};
    index.watch_holders.clear();
    index.watches = UniqueFd();
}

// Sets a watch on the directory the name gives (or takes the one it has) for one more holder;
// -1 when none can be set.
int add_watch(DirectoryIndex& index, const char* name, std::uint32_t flags) {
    const int watch = inotify_add_watch(index.watches.get(), name, watched_changes | flags);
    if (watch < 0) {
        return -1;
    }
    const auto held = std::find_if(index.watch_holders.begin(), index.watch_holders.end(),
                                   [&](const auto& entry) { return entry.first == watch; });
    if (held == index.watch_holders.end()) {
        index.watch_holders.emplace_back(watch, 1);
    } else {
        ++held->second;
    }
    return watch;
}

// One holder lets the watch go; the last one removes it. With ended, the kernel has removed it
// already (its directory is gone or unmounted), and nobody holds it any more.
void remove_watch(DirectoryIndex& index, int watch, bool ended = false) {
    const auto held = std::find_if(index.watch_holders.begin(), index.watch_holders.end(),
                                   [&](const auto& entry) { return entry.first == watch; });
    if (held == index.watch_holders.end()) {
        return;
    }
    if (!ended && --held->second > 0) {
        return;
    }
    index.watch_holders.erase(held);
    if (!ended) {
        (void)inotify_rm_watch(index.watches.get(), watch);
    }
}

// Lets the hold go and every watch on its way.
void let_hold_go(DirectoryIndex& index, HeldFolder& held) {
    for (const auto& step : held.chain) {
        remove_watch(index, step.first);
    }
    held.fd = UniqueFd();
    held.root = -1;
    held.directory_path.clear();
    held.chain.clear();
}

// Lets the held folder go when the change touches its way: a change of the next component's name
// in any directory on the way (in any case, to be safe), or a watch on the way ended.
void check_held_folder(DirectoryIndex& index, const inotify_event& event) {
    HeldFolder& held = index.held;
    if (!held.fd.valid()) {
        return;
    }
    for (const auto& [watch, next_name] : held.chain) {
        if (watch != event.wd) {
            continue;
        }
        const bool ended = (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) != 0;
        if (ended || (event.len > 0 && upper_cased(std::string_view(event.name)) == upper_cased(next_name))) {
            let_hold_go(index, held);
            return;
        }
    }
}

// The DOS name under which the listing keeps a host name: only names that are DOS names in
// other than upper case, since an entry spelled as DOS stores it is looked up directly.
std::optional<std::string> kept_name(std::string_view host_name) {
    if (host_name == "." || host_name == "..") {
        return std::nullopt;
    }
    std::string dos_name = upper_cased(host_name);
    if (dos_name == host_name || stored_component_name(host_name) != dos_name) {
        return std::nullopt;
    }
    return dos_name;
}

// Applies one reported change to the listing of the watched directory.
void apply_change(DirectoryIndex& index, const inotify_event& event) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
        forget_all(index);
        return;
    }
    if ((event.mask & IN_IGNORED) != 0) {
        remove_watch(index, event.wd, true);
    }
    check_held_folder(index, event);
    const auto listing = std::find_if(index.listings.begin(), index.listings.end(),
                                      [&](const DirectoryListing& kept) { return kept.watch == event.wd; });
    if (listing == index.listings.end()) {
        return;
    }
    if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) != 0) {
        remove_watch(index, listing->watch);
        index.listings.erase(listing);
        return;
    }
    const std::string_view host_name = event.len > 0 ? std::string_view(event.name) : std::string_view{};
    const std::optional<std::string> dos_name = kept_name(host_name);
    if (!dos_name) {
        return;
    }
    std::pair<std::string, std::string> entry{*dos_name, std::string(host_name)};
    auto& names = listing->names;
    const auto place = std::lower_bound(names.begin(), names.end(), entry);
    const bool present = place != names.end() && *place == entry;
    if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && !present) {
        names.insert(place, std::move(entry));
    } else if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0 && present) {
        names.erase(place);
    }
}

// Takes every change that the watches have reported since the last look: one read when nothing
// has changed.
void take_reported_changes(DirectoryIndex& index) {
    if (!index.watches.valid()) {
        return;
    }
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t count = retry_after_signal(-1, read, index.watches.get(), buffer, sizeof buffer);
        if (count <= 0) {
            if (count < 0 && errno != EAGAIN) {
                forget_all(index);  // the watches can no longer be believed
            }
            return;
        }
        for (ssize_t offset = 0; offset < count && index.watches.valid();) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            apply_change(index, *event);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        // A read that left room for another whole event emptied the queue.
        if (static_cast<std::size_t>(count) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buffer) {
            return;
        }
    }
}

// Sets a watch on the open directory, when its file system lets a watch see every change; -1
// when it does not, or no watch can be set.
int watch_directory(DirectoryIndex& index, int directory) {
    if (!file_tuning().directory_watches || !changes_seen_by_watches(directory)) {
        return -1;
    }
    if (!index.watches.valid()) {
        index.watches = UniqueFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!index.watches.valid()) {
            return -1;
        }
    }
    // The descriptor's own entry in /proc names exactly the directory that is open.
    char name[32];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", directory);
    return add_watch(index, name, 0);
}

// Reads the directory's entries whose names DOS sees in upper case only, after its watch is set
// or the time of the reading noted. Nothing when the directory cannot be read.
std::optional<DirectoryListing> read_listing(DirectoryIndex& index, int directory, const struct stat& state) {
    DirectoryListing listing{.device = state.st_dev,
                             .inode = state.st_ino,
                             .watch = -1,
                             .changed = state.st_ctim,
                             .confirmed = change_clock_now(),
                             .names = {}};
    listing.watch = watch_directory(index, directory);
    UniqueFd reader_fd(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* reader = reader_fd.valid() ? fdopendir(reader_fd.get()) : nullptr;
    if (reader == nullptr) {
        remove_watch(index, listing.watch);
        return std::nullopt;
    }
    (void)reader_fd.release();  // the directory stream owns it now, closedir closes it
    while (const dirent* entry = readdir(reader)) {
        if (std::optional<std::string> dos_name = kept_name(entry->d_name)) {
            listing.names.emplace_back(std::move(*dos_name), std::string(entry->d_name));
        }
    }
    closedir(reader);
    // Sorted by DOS name and then host name, so that of several spellings of one name the same
    // one is always taken.
    std::sort(listing.names.begin(), listing.names.end());
    return listing;
}

// Whether a kept listing tells what reading the directory, found in this state, would tell.
bool listing_current(const DirectoryListing& listing, const struct stat& state) {
    if (listing.watch >= 0) {
        return true;  // its reported changes have been applied
    }
    return same_time(listing.changed, state.st_ctim) &&
           nanoseconds(listing.confirmed) >= nanoseconds(listing.changed) + coarsest_step_ns(listing.changed);
}

std::optional<std::string> find_in_listing(const DirectoryListing& listing, const std::string& dos_name) {
    const auto found =
        std::lower_bound(listing.names.begin(), listing.names.end(), dos_name,
                         [](const auto& entry, const std::string& name) { return entry.first < name; });
    if (found == listing.names.end() || found->first != dos_name) {
        return std::nullopt;
    }
    return found->second;
}

// Looks at a directory beneath the drive's directory (the root itself for an empty path) without
// opening it.
bool stat_directory(int root, const std::string& directory_path, struct stat& state) {
    if (directory_path.empty()) {
        return fstat(root, &state) == 0;
    }
    return fstatat(root, directory_path.c_str(), &state, 0) == 0;
}

}  // namespace

std::optional<std::string> find_other_spelling(int root, const std::string& directory_path,
                                               const std::string& dos_name, const struct stat* known_state,
                                               bool from_hold) {
    DirectoryIndex& index = host_file_state().directories;
    if (!from_hold) {
        take_reported_changes(index);
    }
    struct stat state {};
    if (known_state != nullptr) {
        state = *known_state;
    } else if (!stat_directory(root, directory_path, state)) {
        return std::nullopt;
    }
    DirectoryListing* kept = find_listing(index, state);
    // The hold proves which directory the path names, not its change time: a listing trusted by
    // its change time needs the directory looked at now.
    if (from_hold && kept != nullptr && kept->watch < 0 && !stat_directory(root, directory_path, state)) {
        return std::nullopt;
    }
    if (kept != nullptr && listing_current(*kept, state)) {
        return find_in_listing(*kept, dos_name);
    }
    UniqueFd directory(directory_path.empty() ? fcntl(root, F_DUPFD_CLOEXEC, 0)
                                              : open_beneath(root, directory_path, O_RDONLY | O_DIRECTORY));
    if (!directory.valid() || fstat(directory.get(), &state) != 0) {
        return std::nullopt;
    }
    std::optional<DirectoryListing> fresh = read_listing(index, directory.get(), state);
    if (!fresh) {
        return std::nullopt;
    }
    std::optional<std::string> found = find_in_listing(*fresh, dos_name);
    // The directory read may be another than the one looked at a moment ago.
    if (DirectoryListing* same = find_listing(index, state); same != nullptr) {
        remove_watch(index, same->watch);
        *same = std::move(*fresh);
    } else {
        index.listings.push_back(std::move(*fresh));
    }
    return found;
}

bool holds_a_folder() { return host_file_state().directories.held.fd.valid(); }

std::size_t directory_watch_count() { return host_file_state().directories.watch_holders.size(); }

bool is_held_folder(int root, const std::string& directory_path) {
    const HeldFolder& held = host_file_state().directories.held;
    return held.fd.valid() && held.root == root && held.directory_path == directory_path;
}

std::optional<struct stat> held_folder_state(int root, const std::string& directory_path) {
    DirectoryIndex& index = host_file_state().directories;
    if (!is_held_folder(root, directory_path)) {
        return std::nullopt;
    }
    take_reported_changes(index);
    if (!is_held_folder(root, directory_path)) {
        return std::nullopt;
    }
    return index.held.state;
}

std::optional<struct stat> held_entry_state(int root, const std::string& directory_path, const char* name) {
    if (!held_folder_state(root, directory_path)) {
        return std::nullopt;
    }
    struct stat state {};
    if (fstatat(host_file_state().directories.held.fd.get(), name, &state, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return state;
}

void drop_held_folder() {
    DirectoryIndex& index = host_file_state().directories;
    let_hold_go(index, index.held);
}

void forget_folders_beneath(int root) {
    DirectoryIndex& index = host_file_state().directories;
    HeldFolder& held = index.held;
    if (held.root == root || held.refused_root == root || held.candidate_root == root) {
        let_hold_go(index, held);
        held = HeldFolder{};
    }
}

namespace {

// Watches each directory on the way to the folder for changes of the next component's name, the
// drive's directory first, into the fresh hold's chain, and then opens the folder beneath root:
// each watch is set before the next one is, and all before the open that proves the way, so a
// change after its watch was set is reported, one before it fails the open. False when a watch or
// the open fails; the watches set so far stay in the chain for its owner to let go.
bool watch_and_open_the_way(DirectoryIndex& index, int root, const std::string& directory_path,
                            HeldFolder& fresh) {
    if (!index.watches.valid()) {
        index.watches = UniqueFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!index.watches.valid()) {
            return false;
        }
    }
    char way[64];
    std::snprintf(way, sizeof way, "/proc/self/fd/%d", root);
    std::string watched = way;
    for (std::size_t start = 0;;) {
        const std::size_t slash = directory_path.find('/', start);
        const std::string next = directory_path.substr(start, slash == std::string::npos ? slash : slash - start);
        const std::uint32_t follow = start == 0 ? 0 : IN_DONT_FOLLOW;
        const int watch = add_watch(index, watched.c_str(), follow);
        if (watch < 0) {
            return false;
        }
        fresh.chain.emplace_back(watch, next);
        if (slash == std::string::npos) {
            break;
        }
        watched += '/';
        watched += next;
        start = slash + 1;
    }
    fresh.fd = UniqueFd(open_resolved_beneath(root, directory_path, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC,
                                              0, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV));
    return fresh.fd.valid() && fstat(fresh.fd.get(), &fresh.state) == 0;
}

}  // namespace

void hold_folder(int root, const std::string& directory_path) {
    DirectoryIndex& index = host_file_state().directories;
    HeldFolder& held = index.held;
    if (is_held_folder(root, directory_path) ||
        (held.refused_root == root && held.refused_path == directory_path)) {
        return;
    }
    if (held.candidate_root != root || held.candidate_path != directory_path) {
        held.candidate_root = root;
        held.candidate_path = directory_path;
        return;
    }
    HeldFolder fresh;
    if (!file_tuning().directory_watches || !file_tuning().beneath_resolution || !changes_seen_by_watches(root) ||
        !watch_and_open_the_way(index, root, directory_path, fresh)) {
        let_hold_go(index, fresh);
        let_hold_go(index, held);
        held.refused_root = root;
        held.refused_path = directory_path;
        return;
    }
    fresh.root = root;
    fresh.directory_path = directory_path;
    fresh.candidate_root = root;
    fresh.candidate_path = directory_path;
    let_hold_go(index, held);
    held = std::move(fresh);
}

}  // namespace platform::host
