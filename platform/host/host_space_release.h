// Gives back, beside the program, the space that closed files still hold reserved past their
// ends. Freeing blocks can make the caller wait for the disk (a file system that discards freed
// blocks waits for every discard), and the program has no need to wait for it: the file's bytes
// are all written before its close answers.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace platform::host {

// Takes over the descriptor of a closed file, which still holds the file's sharing lock until the
// space is given back: the file is cut at its own size, which drops the blocks reserved past it,
// and the descriptor closed. Done on a thread of its own while releases take long enough to make
// the program wait; at once while they are quick, or where no thread can be started.
void release_space_later(int fd, dev_t device, ino_t inode, std::uint64_t size);

// Waits until the file has given its space back. Before this process opens it again: the
// release's close would take the new handle's lock with it.
void wait_for_space_release(dev_t device, ino_t inode);

// Waits until every closed file has given its space back; true when any had yet to. A lack of
// space is only answered once nothing is left waiting to be given back.
bool finish_space_releases();

}  // namespace platform::host
