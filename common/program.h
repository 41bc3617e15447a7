// One run of a program: the start-up checks and settings, the failure and break reports, the
// return prompt and the end step that both programs share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "common/failure.h"
#include "platform/failure_note.h"

namespace common {

// The program-wide values that the shared conventions need.
struct Program {
    std::string_view module_name;     // eight characters: "QUARNELD" or "FOSMIRTE"
    std::size_t data_bytes = 0;       // memory the program needs for its data
    std::uint16_t call_site = 0;      // the main routine's point just past the call now running
    std::uint16_t end_step_site = 0;  // the point named when closing work in the end step fails
    bool input_is_console = false;    // handle 0 is the console input or output device
    bool output_is_console = false;   // handle 1 is the console input or output device
    bool saved_break_checking = false;
    bool started = false;  // the start-up set-up was done and must be undone
    // The program's words about a failure at a call site, which the machine may add to the report
    // in a note of its own; none when the program has nothing to say.
    std::function<platform::FailureWords(std::uint16_t site, int failure_number)> describe_failure;
};

// Notes where the main routine stands: the point just past the operation it calls next. A failure
// report names this point.
inline void at_call_site(Program& program, std::uint16_t site) { program.call_site = site; }

// Runs an operation of the main routine at a call site and hands back its answer. The site is
// noted only when a failure leaves the operation, on its way to the report, so that a call made
// once a line costs no store when it succeeds; the report names the same point as at_call_site
// before the call would.
template <typename Operation>
decltype(auto) call_at_site(Program& program, std::uint16_t site, Operation&& operation) {
    try {
        return operation();
    } catch (const Failure&) {
        program.call_site = site;
        throw;
    }
}

// Checks DOS and memory, settles whether handles 0 and 1 are the console, switches off DOS's
// extended Ctrl+C checking and installs the critical-error handler. Returns the exit code when
// the program must end right here (a start-up failure, already reported), nothing otherwise.
std::optional<int> start_program(Program& program);

// Prints the failure report, then the return prompt where it applies.
void report_failure(const Program& program, const Failure& failure);

// Prints the break report, then the return prompt where it applies.
void report_break(const Program& program);

// The end step: runs the program's own closing work (files, screen), reporting any failure in it
// and running it again until it is done, then puts back the settings changed at start. Prints
// nothing of its own. Returns the exit code, 0.
int take_end_step(Program& program, const std::function<void()>& close_work);

// A whole run: start-up, the main routine, the failure or break report when it ends that way, and
// the end step. Returns the process's exit code.
int run_program(Program& program, const std::function<void()>& main_routine,
                const std::function<void()>& close_work);

}  // namespace common
