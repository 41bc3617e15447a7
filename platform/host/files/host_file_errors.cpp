// The DOS answers to host errors met by the file services, and which of them mean a lack of space.
#include <cerrno>
#include <cstdint>
#include <optional>

#include "files/host_error_table.h"
#include "note/host_failure_causes.h"
#include "files/host_file_layer_internal.h"

namespace platform::host {

DosStatus answer_host_error(int error, Work work, FailingUnit unit) {
    note_host_error(error);
    if (work == Work::open && (error == ELOOP || error == EXDEV)) {
        // The look-up beneath the drive refused a symbolic link: that is the cause to name, not
        // the kernel's count of links.
        note_host_reason(HostReason::symbolic_link);
    }
    if (const std::optional<std::uint16_t> plain = plain_dos_error(error)) {
        return answer_dos_error(*plain);
    }
    switch (error) {
        case EROFS:
            return answer_critical_error(critical_code::write_protected, unit);
        case ENOMEDIUM:
        case ENXIO:
        case ENODEV:
            return answer_critical_error(critical_code::not_ready, unit);
        case EMEDIUMTYPE:
            return answer_critical_error(critical_code::unknown_media, unit);
        default:
            break;
    }
    switch (work) {
        case Work::read:
            return answer_critical_error(critical_code::read_fault, unit);
        case Work::write:
        case Work::close:
            return answer_critical_error(critical_code::write_fault, unit);
        case Work::open:
            return error == EIO ? answer_critical_error(critical_code::read_fault, unit)
                                : answer_dos_error(dos_error::access_denied);
    }
    return answer_dos_error(dos_error::access_denied);
}

void note_short_write(int error) {
    note_host_error(error);
    settle_failure_answer();
}

DosCountAnswer answer_standard_output_write(const WriteOutcome& outcome, std::size_t asked) {
    const auto count = static_cast<std::uint16_t>(outcome.done);
    if (outcome.error == 0) {
        return {{}, static_cast<std::uint16_t>(asked)};
    }
    // The host's error goes into the failure note, also for a short write, which DOS does not
    // answer as a failure.
    if (is_space_error(outcome.error)) {
        note_short_write(outcome.error);
        return {{}, count};
    }
    note_host_error(outcome.error);
    return {answer_critical_error(critical_code::write_fault, FailingUnit::character_device), count};
}

bool is_space_error(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

}  // namespace platform::host
