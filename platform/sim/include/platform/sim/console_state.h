// State of the simulated machine's console and process services.
#pragma once

namespace platform::sim {

struct SimConsole {
    // Filled in with the simulated console.
};

}  // namespace platform::sim
