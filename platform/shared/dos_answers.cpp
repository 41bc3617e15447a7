/*
 * Works out DOS's answers purely from the arguments: no state is kept, so the calls may come in
 * any order. One group describes a failure as function 59h does, with code, class, action and
 * locus. Another builds device information words, from the device table or from a drive number.
 * The refusal functions judge a request before it is carried out, and 0 or an empty optional means
 * that it may go on.
 */
#include "dos_answers.h"

#include "dos_devices.h"

namespace platform {
namespace {

namespace error_class {
constexpr std::uint8_t out_of_resource = 1;
constexpr std::uint8_t temporary = 2;
constexpr std::uint8_t authorization = 3;
constexpr std::uint8_t hardware = 5;
constexpr std::uint8_t application = 7;
constexpr std::uint8_t not_found = 8;
constexpr std::uint8_t locked = 10;
constexpr std::uint8_t media = 11;
constexpr std::uint8_t unknown = 13;
}  // namespace error_class

namespace action {
constexpr std::uint8_t retry_later = 2;
constexpr std::uint8_t user = 3;
constexpr std::uint8_t abort = 4;
constexpr std::uint8_t retry_after_user = 7;
}  // namespace action

namespace locus {
constexpr std::uint8_t unknown = 1;
constexpr std::uint8_t block_device = 2;
constexpr std::uint8_t serial_device = 4;
}  // namespace locus

ExtendedError extended_error_for_critical(const CriticalError& critical) {
    const std::uint8_t place = critical.character_device ? locus::serial_device : locus::block_device;
    // A conflict is answered before the driver's code is looked at, so that code plays no part in
    // the result.
    if (critical.sharing_or_lock) {
        return {extended_error::sharing_violation, error_class::locked, action::retry_later, place};
    }
    // Hardware is the class of every driver code that the tests below do not pick out.
    std::uint8_t kind = error_class::hardware;
    if (critical.code == critical_code::not_ready) {
        kind = error_class::temporary;
    } else if (critical.code == critical_code::write_protected || critical.code == critical_code::unknown_media ||
               critical.code == critical_code::crc_error || critical.code == critical_code::sector_not_found) {
        kind = error_class::media;
    }
    // DOS reports a driver's error n as extended error 13h + n.
    return {static_cast<std::uint16_t>(critical_extended_error_base + critical.code), kind,
            action::retry_after_user, place};
}

}  // namespace

ExtendedError extended_error_for(std::uint16_t code) {
    switch (code) {
        case dos_error::invalid_function:
        case dos_error::invalid_handle:
            return {code, error_class::application, action::abort, locus::unknown};
        case dos_error::file_not_found:
        case dos_error::path_not_found:
        case dos_error::invalid_drive:
            return {code, error_class::not_found, action::user, locus::block_device};
        case dos_error::too_many_open_files:
            return {code, error_class::out_of_resource, action::abort, locus::unknown};
        case dos_error::access_denied:
            return {code, error_class::authorization, action::user, locus::block_device};
        case extended_error::sharing_violation:
        case extended_error::lock_violation:
            return {code, error_class::locked, action::retry_later, locus::block_device};
        case extended_error::cannot_make_directory_entry:
            return {code, error_class::out_of_resource, action::abort, locus::block_device};
        default:
            // A code without a row above still comes back unchanged; only its class and locus are
            // unknown.
            return {code, error_class::unknown, action::abort, locus::unknown};
    }
}

ExtendedError extended_error_for(const DosStatus& status) {
    // Critical details win: status.error is read only when there are none.
    return status.critical ? extended_error_for_critical(*status.critical) : extended_error_for(status.error);
}

std::uint16_t device_information(DosDevice device) {
    const DosDeviceEntry* entry = device_entry_of(device);
    // DosDevice::none has no row and gets the bare character device bit, 80h.
    return entry == nullptr ? device_bit::character_device : entry->information;
}

std::uint16_t disk_file_information(std::uint8_t drive, bool written) {
    // The drive number takes the low six bits.
    return static_cast<std::uint16_t>((drive & 0x3F) | (written ? 0 : device_bit::not_written));
}

std::uint16_t refusal_of_device_info_change(std::uint16_t current_info) {
    // Bit 7 decides: 42h, an unwritten file on C, is refused, while CON's 80D3h goes through.
    return (current_info & device_bit::character_device) == 0 ? dos_error::invalid_function : 0;
}

std::uint16_t refusal_of_transfer(std::optional<OpenAccess> handle_access, Transfer transfer) {
    if (!handle_access) {
        return dos_error::invalid_handle;
    }
    const OpenAccess other_direction = transfer == Transfer::read ? OpenAccess::write : OpenAccess::read;
    // Only the exact opposite access is refused, so a read_write handle passes in both directions.
    return *handle_access == other_direction ? dos_error::access_denied : 0;
}

// The error is access_denied in every refusal; only the extended code tells the causes apart. The
// order of the tests therefore decides which cause is named when several apply.
std::optional<DosRefusal> refusal_of_open(const EntryFacts& entry, OpenAccess access) {
    const bool open_here = entry.holder == Holder::this_program;
    if (entry.kind != EntryKind::file) {
        // A link to a file that is open here names that cause.
        return DosRefusal{dos_error::access_denied,
                          open_here ? extended_error::open_in_this_program : dos_error::access_denied};
    }
    if (access != OpenAccess::read) {
        // Tested before the read-only mark, so a read-only file that is also open here reports the
        // open as its cause.
        if (open_here) {
            return DosRefusal{dos_error::access_denied, extended_error::open_in_this_program};
        }
        if (entry.writable == Writable::read_only) {
            return DosRefusal{dos_error::access_denied, dos_error::access_denied};
        }
    }
    switch (entry.holder) {
        case Holder::sharing:
            return DosRefusal{dos_error::access_denied, extended_error::sharing_violation};
        case Holder::lock:
            return DosRefusal{dos_error::access_denied, extended_error::lock_violation};
        case Holder::share_full:
            return DosRefusal{dos_error::access_denied, extended_error::sharing_buffer_overflow};
        case Holder::nobody:
        // Only a read gets here with this holder, since writing was refused above; reading a file
        // already open here is allowed.
        case Holder::this_program:
            break;
    }
    return std::nullopt;
}

}  // namespace platform
