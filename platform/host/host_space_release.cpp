#include "host_space_release.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "host_files_internal.h"
#include "host_system_calls.h"

namespace platform::host {
namespace {

struct PendingRelease {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;
};

// Closed files wait here for their space to be given back. Each holds a descriptor, so only a few
// may wait at once: a program that closes files faster than the disk frees their blocks waits for
// the oldest.
constexpr std::size_t most_pending = 16;

// A release that takes no longer than this is done at the close itself: handing it to the thread
// costs about as much (waking the thread), and most file systems free blocks at once.
constexpr std::chrono::nanoseconds quick_release = std::chrono::microseconds(100);

struct SpaceReleases {
    std::mutex mutex;
    std::condition_variable changed;
    // In the order of the closes; the first one is being given back when the thread is at work.
    std::vector<PendingRelease> pending;
    bool stopping = false;
    std::thread thread;
    // How long releases took of late (a running average, in nanoseconds), wherever they were done.
    std::atomic<long long> typical_release_ns{0};

    SpaceReleases() = default;
    ~SpaceReleases();
    SpaceReleases(const SpaceReleases&) = delete;
    SpaceReleases& operator=(const SpaceReleases&) = delete;
};

SpaceReleases& space_releases() {
    static SpaceReleases releases;
    return releases;
}

// Cuts the file at its own size and closes it, and notes how long that took. The close has
// answered already, and a file that cannot be cut only keeps its reservation: nothing is left to
// report.
void give_space_back(SpaceReleases& releases, const PendingRelease& release) {
    const auto start = std::chrono::steady_clock::now();
    (void)retry_after_signal(-1, ftruncate, release.fd, static_cast<off_t>(release.size));
    close(release.fd);
    const long long took = std::chrono::nanoseconds(std::chrono::steady_clock::now() - start).count();
    const long long typical = releases.typical_release_ns.load(std::memory_order_relaxed);
    releases.typical_release_ns.store((typical * 7 + took) / 8, std::memory_order_relaxed);
}

bool releases_are_quick(const SpaceReleases& releases) {
    return releases.typical_release_ns.load(std::memory_order_relaxed) <= quick_release.count();
}

void run_releases(SpaceReleases& releases) {
    std::unique_lock lock(releases.mutex);
    for (;;) {
        releases.changed.wait(lock, [&] { return releases.stopping || !releases.pending.empty(); });
        if (releases.pending.empty()) {
            return;
        }
        const PendingRelease release = releases.pending.front();
        lock.unlock();
        give_space_back(releases, release);
        lock.lock();
        releases.pending.erase(releases.pending.begin());
        releases.changed.notify_all();
    }
}

// Starts the thread with every signal blocked, so that signals keep reaching the program's own
// thread, whose waits they end. False when no thread can be started.
bool start_thread(SpaceReleases& releases) {
    if (releases.thread.joinable()) {
        return true;
    }
    sigset_t all{};
    sigset_t before{};
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        releases.thread = std::thread(run_releases, std::ref(releases));
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return releases.thread.joinable();
}

// Without the thread, the waiting releases are done here, the oldest first, until the condition
// holds; with it, the thread is waited for.
template <typename Done>
void wait_until(SpaceReleases& releases, std::unique_lock<std::mutex>& lock, Done done) {
    if (releases.thread.joinable()) {
        releases.changed.wait(lock, done);
        return;
    }
    while (!done()) {
        give_space_back(releases, releases.pending.front());
        releases.pending.erase(releases.pending.begin());
    }
}

SpaceReleases::~SpaceReleases() {
    {
        std::unique_lock lock(mutex);
        stopping = true;
        wait_until(*this, lock, [this] { return pending.empty(); });
    }
    changed.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

}  // namespace

void release_space_later(int fd, dev_t device, ino_t inode, std::uint64_t size) {
    SpaceReleases& releases = space_releases();
    const SpaceRelease mode = file_tuning().space_release;
    if (mode == SpaceRelease::at_once ||
        (mode == SpaceRelease::on_thread && (releases_are_quick(releases) || !start_thread(releases)))) {
        give_space_back(releases, {fd, device, inode, size});
        return;
    }
    std::unique_lock lock(releases.mutex);
    wait_until(releases, lock, [&] { return releases.pending.size() < most_pending; });
    releases.pending.push_back({fd, device, inode, size});
    releases.changed.notify_all();
}

void wait_for_space_release(dev_t device, ino_t inode) {
    SpaceReleases& releases = space_releases();
    std::unique_lock lock(releases.mutex);
    wait_until(releases, lock, [&] {
        return std::none_of(releases.pending.begin(), releases.pending.end(), [&](const PendingRelease& release) {
            return release.device == device && release.inode == inode;
        });
    });
}

bool finish_space_releases() {
    SpaceReleases& releases = space_releases();
    std::unique_lock lock(releases.mutex);
    const bool any = !releases.pending.empty();
    wait_until(releases, lock, [&] { return releases.pending.empty(); });
    return any;
}

}  // namespace platform::host
