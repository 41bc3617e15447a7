// The table of DOS answers on the simulated machine.
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/dos_answers_table.h"
#include "platform/sim/files_control.h"
#include "platform/sim/keyboard_control.h"
#include "platform/sim/machine.h"

namespace dos_answers {

namespace sim = platform::sim;

// Starts from a reset machine so nothing an earlier test stored survives, then copies in the
// entries of the shared table. The critical error handler goes in after the reset because the
// reset takes it out.
void set_up_machine() {
    sim::reset();
    for (const Entry& entry : machine_entries) {
        if (entry.kind == EntryKind::directory) {
            sim::add_directory(entry.dos_path);
        } else {
            // Kinds other than directory and read_only_file fall through to the normal attribute,
            // so a new EntryKind would be stored as a plain file.
            sim::add_file(entry.dos_path, std::string(entry.bytes),
                          entry.kind == EntryKind::read_only_file ? sim::FileAttribute::read_only
                                                                  : sim::FileAttribute::normal);
        }
    }
    platform::install_critical_error_handler();
}

void tear_down_machine() { platform::remove_critical_error_handler(); }

std::optional<std::string> stored_bytes(std::string_view dos_path) { return sim::file_bytes(dos_path); }

void type_key(platform::KeyPress key) { sim::push_waiting(key); }

INSTANTIATE_DOS_ANSWERS(Sim);

}  // namespace dos_answers
