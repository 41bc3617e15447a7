// State of the simulated machine's drives, directories, files, devices and file faults.
#pragma once

#include <cstdint>

namespace platform::sim {

struct SimFiles {
    // Filled in with the simulated file system.
};

}  // namespace platform::sim
