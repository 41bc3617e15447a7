#include "files/host_space_budget.h"

#include <linux/magic.h>
#include <linux/quota.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>


namespace platform::host {

namespace {

// File systems whose free space cannot promise room for the next write: copy-on-write ones that
// may refuse space only when the data goes to disk, after the write call answered, and network
// ones, where other clients write and the server may count differently. btrfs and xfs are not
// among them: each reserves a buffered write's data and metadata space within the write call, so
// a full volume fails the write-out that the budget reports, never silently later. Some of the
// numbers are not in linux/magic.h.
constexpr std::array<long, 10> untrusted_types = {
    NFS_SUPER_MAGIC, SMB_SUPER_MAGIC, CODA_SUPER_MAGIC, AFS_SUPER_MAGIC,
    0x2fc12fc1L,  // zfs
    0xca451a4eL,  // bcachefs
    0xff534d42L,  // cifs
    0xfe534d42L,  // smb2
    0x00c36400L,  // ceph
    V9FS_MAGIC,
};

// Whether the kernel keeps a user, group or project quota on the file system of fd. A kernel
// without quotactl_fd (before 5.14) tells nothing; a quota is then found when it is met.
bool quota_kept(int fd) {
#ifdef SYS_quotactl_fd
    for (const int kind : {USRQUOTA, GRPQUOTA, PRJQUOTA}) {
        std::uint32_t format = 0;
        if (syscall(SYS_quotactl_fd, fd, QCMD(Q_GETFMT, kind), 0, &format) == 0) {
            return true;
        }
    }
#endif
    return false;
}

bool free_space_untrusted(int fd) {
    struct statfs state {};
    if (fstatfs(fd, &state) != 0) {
        return true;
    }
    return std::find(untrusted_types.begin(), untrusted_types.end(), static_cast<long>(state.f_type)) !=
               untrusted_types.end() ||
           quota_kept(fd);
}

VolumeSpace& volume_of(SpaceBudget& budget, dev_t device) {
    for (VolumeSpace& volume : budget.volumes) {
        if (volume.device == device) {
            return volume;
        }
    }
    budget.volumes.push_back(VolumeSpace{.device = device});
    return budget.volumes.back();
}

// Looks at the volume's free space and settles the way until the next look. Under the budget
// chosen by the tests, the credit is all the free space the process has not been granted yet, up
// to a step, so that a small disk still fills with a short write of its own DOS call.
void look_at(VolumeSpace& volume, int fd, std::uint64_t outstanding) {
    const FileTuning& tuning = file_tuning();
    if (!volume.looked) {
        volume.looked = true;
        volume.untrusted = free_space_untrusted(fd);
    }
    struct statvfs state {};
    if (fstatvfs(fd, &state) != 0) {
        volume.way = tuning.space_accounting == SpaceAccounting::budget ? SpaceWay::budget : SpaceWay::exact;
        volume.credit = tuning.space_accounting == SpaceAccounting::budget ? 0 : tuning.budget_step_bytes;
        return;
    }
    const std::uint64_t free_bytes = static_cast<std::uint64_t>(state.f_bavail) * state.f_frsize;
    const std::uint64_t room = free_bytes > outstanding ? free_bytes - outstanding : 0;
    if (tuning.space_accounting == SpaceAccounting::budget) {
        volume.way = SpaceWay::budget;
        volume.credit = std::min(room, tuning.budget_step_bytes);
    } else if (!volume.untrusted && room > tuning.budget_margin_bytes + tuning.budget_step_bytes) {
        volume.way = SpaceWay::budget;
        volume.credit = tuning.budget_step_bytes;
    } else {
        volume.way = SpaceWay::exact;
        volume.credit = tuning.budget_step_bytes;
    }
}

}  // namespace


void reset(SpaceBudget& budget) { budget.volumes.clear(); }

SpaceGrant grant_space(SpaceBudget& budget, int fd, dev_t device, std::uint64_t wanted,
                       std::uint64_t outstanding) {
    if (file_tuning().space_accounting == SpaceAccounting::exact) {
        return {SpaceWay::exact, 0};
    }
    VolumeSpace& volume = volume_of(budget, device);
    if (!volume.looked || (volume.way == SpaceWay::budget && volume.credit < wanted)) {
        look_at(volume, fd, outstanding);
    }
    if (volume.way == SpaceWay::exact) {
        return {SpaceWay::exact, 0};
    }
    const std::uint64_t granted = std::min(wanted, volume.credit);
    volume.credit -= granted;
    return {SpaceWay::budget, granted};
}

void note_exact_reservation(SpaceBudget& budget, dev_t device, std::uint64_t bytes) {
    if (file_tuning().space_accounting != SpaceAccounting::by_volume) {
        return;
    }
    VolumeSpace& volume = volume_of(budget, device);
    if (volume.untrusted) {
        return;
    }
    volume.credit -= std::min(volume.credit, bytes);
    if (volume.credit == 0) {
        // The next grant looks at the free space again.
        volume.way = SpaceWay::budget;
    }
}

void note_space_error(SpaceBudget& budget, dev_t device, int error) {
    VolumeSpace& volume = volume_of(budget, device);
    volume.credit = 0;
    if (error == EDQUOT && file_tuning().space_accounting == SpaceAccounting::by_volume) {
        volume.untrusted = true;
        volume.way = SpaceWay::exact;
    }
}

}  // namespace platform::host
