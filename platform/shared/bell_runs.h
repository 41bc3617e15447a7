// The run of bells that refused and dropped keys ring, for every machine's keyboard: a run begins
// with a bell rung while typed keys were still waiting, and goes on while bells follow each other
// closely, so a flood beeps once rather than once a key.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// Bells closer together than this belong to one run.
constexpr std::int64_t bell_run_gap_ms = 500;

// The bells of refused and dropped keys so far.
struct BellRun {
    std::optional<std::int64_t> last_ms;  // the latest bell asked for, on the machine's steady clock
    bool keys_were_waiting = false;       // whether typed keys waited at a bell of the run
};

// Whether a bell asked for at now_ms belongs to the run of the one before, which has sounded for
// it. A bell is counted into the run either way.
inline bool bell_continues_run(BellRun& run, std::int64_t now_ms, bool keys_waiting) {
    const bool continues = run.last_ms && run.keys_were_waiting && now_ms - *run.last_ms < bell_run_gap_ms;
    run.last_ms = now_ms;
    run.keys_were_waiting = continues || keys_waiting;
    return continues;
}

}  // namespace platform
