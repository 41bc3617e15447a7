#include "common/program.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/failure_note.h"
#include "platform/files.h"

namespace common {

namespace {

void put_text(std::string_view text) {
    for (char c : text) {
        platform::dos_direct_output(static_cast<std::uint8_t>(c));
    }
}

// A handle counts as the console only when DOS calls it a character device that is the console
// input or console output device.
bool handle_is_console(platform::Handle handle) {
    const platform::DosDeviceInfoAnswer answer = platform::dos_get_device_info(handle);
    if (!answer.status.ok()) {
        return false;
    }
    const std::uint16_t info = answer.info;
    return (info & platform::device_bit::character_device) != 0 &&
           (info & (platform::device_bit::console_input | platform::device_bit::console_output)) != 0;
}

// The pause before the return prompt waits for a key: 200 times 1,000 countdown steps, counted
// through a volatile so that the compiler keeps them.
void make_prompt_pause() {
    for (int outer = 200; outer > 0; --outer) {
        volatile int inner = 1000;
        while (inner > 0) {
            inner = inner - 1;
        }
    }
}

void show_return_prompt(const Program& program) {
    if (!program.input_is_console || !program.output_is_console) {
        return;
    }
    put_text("\r\nHit any key to return to system");
    make_prompt_pause();
    try {
        (void)platform::dos_discard_and_read_key();
    } catch (const platform::TerminationRequest&) {
        // Asked to end while waiting for the key: the end step follows all the same.
    }
    put_text("\r\n");
}

std::string address_text(std::uint16_t segment, std::uint16_t offset) {
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(segment), static_cast<unsigned>(offset));
    return text;
}

void report_at(const Program& program, int failure_number, std::uint16_t site) {
    // The machine hears of the failure before the report's output, which is a call of its own.
    platform::note_failure(message_text(failure_number), program.describe_failure
                                                             ? program.describe_failure(site, failure_number)
                                                             : platform::FailureWords{});
    put_text("\r\n");
    put_text(message_text(failure_number));
    put_text(" in ");
    put_text("module ");
    put_text(program.module_name);
    put_text(" at address ");
    put_text(address_text(platform::code_load_segment(), site));
    put_text("\r\n");
    platform::note_report_made();
    show_return_prompt(program);
}

// A start-up message stands between line breaks, without a place and without the return prompt.
void report_start_failure(std::string_view message) {
    put_text("\r\n");
    put_text(message);
    put_text("\r\n");
}

constexpr int earliest_failure_exit_code = 255;

}  // namespace

std::optional<int> start_program(Program& program) {
    if (!platform::startup_room_available()) {
        report_start_failure("Not enough room for data and stack");
        return earliest_failure_exit_code;
    }
    const platform::DosVersion version = platform::dos_version();
    if (version.major < 2) {
        return 0;
    }
    if (version.major == 2 && version.minor < 10) {
        report_start_failure("Requires DOS 2.10 or later");
        return 0;
    }
    if (platform::dos_free_memory_bytes() < program.data_bytes) {
        report_start_failure("Out of memory");
        return 0;
    }
    program.input_is_console = handle_is_console(platform::standard_input);
    program.output_is_console = handle_is_console(platform::standard_output);
    program.saved_break_checking = platform::dos_get_break_checking();
    platform::dos_set_break_checking(false);
    platform::install_critical_error_handler();
    program.started = true;
    return std::nullopt;
}

void report_failure(const Program& program, const Failure& failure) {
    report_at(program, failure.number, program.call_site);
}

void report_break(const Program& program) {
    put_text("*Break*");
    show_return_prompt(program);
}

int take_end_step(Program& program, const std::function<void()>& close_work) {
    // Every failure in the closing work drops or empties what failed, so a few rounds close
    // everything; the bound only guards against a closing step that keeps failing.
    constexpr int most_rounds = 512;
    for (int round = 0; round < most_rounds; ++round) {
        try {
            close_work();
            break;
        } catch (const Failure& failure) {
            report_at(program, failure.number, program.end_step_site);
        } catch (const platform::TerminationRequest&) {
            // Already ending: go on closing.
        }
    }
    if (program.started) {
        platform::dos_set_break_checking(program.saved_break_checking);
        platform::remove_critical_error_handler();
        program.started = false;
    }
    return 0;
}

int run_program(Program& program, const std::function<void()>& main_routine,
                const std::function<void()>& close_work) {
    if (const std::optional<int> exit_code = start_program(program)) {
        return *exit_code;
    }
    try {
        main_routine();
    } catch (const Failure& failure) {
        report_failure(program, failure);
    } catch (const BreakRequest&) {
        report_break(program);
    } catch (const QuietEnd&) {
        // The normal end, without a word.
    } catch (const platform::TerminationRequest&) {
        // Asked to end from outside: the end step below closes and puts back everything.
    }
    return take_end_step(program, close_work);
}

}  // namespace common
