// The space budget: how the host makes sure that the bytes it gathers beneath DOS's writes will
// find room on the disk, without reserving space for each block. A volume whose free space is
// well above a margin grants credit from one look at that free space (fstatvfs); gathered bytes
// within the credit need no host call of their own. Within the margin, on a file system whose
// free space cannot be trusted (copy-on-write, network) and under a quota, the blocks are
// reserved exactly (fallocate) before they are gathered. Nothing is reserved past a file's end
// under the budget, so a close has nothing to give back.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "files/host_files_internal.h"

namespace platform::host {

// How the space of a volume's gathered bytes is made sure of until the next look at it.
enum class SpaceWay : std::uint8_t { budget, exact };

struct VolumeSpace {
    dev_t device = 0;
    bool looked = false;
    // The volume's free space says nothing sure about the next write: a copy-on-write or network
    // file system, or a quota met. Its space is always reserved exactly.
    bool untrusted = false;
    SpaceWay way = SpaceWay::budget;
    // Under the budget, the bytes that may still be granted before the next look; with exact
    // reservations chosen by the volume's free space, the bytes that may be reserved before the
    // free space is looked at again.
    std::uint64_t credit = 0;
};

// The budget of every volume the program has written to (a few at most). One owner: the host's
// per-run state.
struct SpaceBudget {
    std::vector<VolumeSpace> volumes;
};

// The budget the host's per-run state owns (host_file_state.h).
SpaceBudget& space_budget();

// Forgets every volume's account, as at the start of a run.
void reset(SpaceBudget& budget);

// What a handle that is about to gather is granted from its volume.
struct SpaceGrant {
    SpaceWay way = SpaceWay::budget;
    // Under the budget: the bytes granted, 0 when the budget knows the disk is full.
    std::uint64_t bytes = 0;
};

// Asks the volume of the open file fd (device) for wanted bytes of credit. outstanding counts
// the bytes this process has been granted on the volume that have not reached it yet (a look at
// the free space does not see them). A look is made when the credit runs short.
SpaceGrant grant_space(SpaceBudget& budget, int fd, dev_t device, std::uint64_t wanted, std::uint64_t outstanding);

// Counts bytes reserved exactly on the volume: the free space is looked at again after a step of
// them, so that a volume that has room again goes back to the budget.
void note_exact_reservation(SpaceBudget& budget, dev_t device, std::uint64_t bytes);

// A lack of space met where the budget had granted it: the volume is looked at again before the
// next grant, and a volume that met its quota reserves exactly from then on.
void note_space_error(SpaceBudget& budget, dev_t device, int error);

}  // namespace platform::host
