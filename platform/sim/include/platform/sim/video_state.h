// State of the simulated machine's display adapter and text memory.
#pragma once

namespace platform::sim {

struct SimVideo {
    // Filled in with the simulated display.
};

}  // namespace platform::sim
