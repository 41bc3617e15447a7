// The table of DOS answers on the host machine, over real files: drives C and D are folders of a
// temporary folder, and every entry bears the host name DOS stores it under.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/dos_answers_table.h"
#include "platform/host/host_machine_run.h"
#include "platform/host/files/host_files_internal.h"
#include "platform/host/keyboard/host_keyboard.h"
#include "support/process.h"

namespace dos_answers {
namespace {

// Gives the DOS answers table a host machine made of real files. set_up_machine turns the table's
// entries into folders and files and points the drive variables at them, and tear_down_machine
// undoes this. stored_bytes looks at the host file directly, so a result can be checked without
// going through DOS calls. Paths are resolved under this folder, so host_path works only between
// set-up and tear-down.
std::unique_ptr<test_support::TemporaryDirectory> folder;

// The host path of a DOS path "D:\BATCH\X": the drive's folder, then the components.
std::filesystem::path host_path(std::string_view dos_path) {
    // Expects a capital drive letter: 'D' - 'A' + 'a' is 'd', so "D:\BATCH\X" becomes d/BATCH/X
    // under the folder.
    std::filesystem::path path = folder->path() / std::string(1, static_cast<char>(dos_path[0] - 'A' + 'a'));
    // Skips the three characters of "D:\"; a bare root leaves nothing, and the result is the
    // drive's folder.
    std::string_view rest = dos_path.substr(3);
    while (!rest.empty()) {
        const std::size_t separator = rest.find('\\');
        path /= std::string(rest.substr(0, separator));
        rest = separator == std::string_view::npos ? std::string_view{} : rest.substr(separator + 1);
    }
    return path;
}

}  // namespace

void set_up_machine() {
    folder = std::make_unique<test_support::TemporaryDirectory>();
    // On failure this returns from set_up_machine only, before any variable is set.
    ASSERT_FALSE(folder->path().empty()) << "no temporary folder";
    for (const char drive : {'c', 'd'}) {
        const std::filesystem::path directory = folder->path() / std::string(1, drive);
        std::filesystem::create_directory(directory);
        const std::string variable = std::string("DOS_DRIVE_") + static_cast<char>(drive - 'a' + 'A');
        setenv(variable.c_str(), directory.c_str(), 1);
    }
    for (const Entry& entry : machine_entries) {
        const std::filesystem::path path = host_path(entry.dos_path);
        if (entry.kind == EntryKind::directory) {
            std::filesystem::create_directories(path);
            continue;
        }
        test_support::write_whole_file(path, std::string(entry.bytes));
        // The mode is set after writing, since a file already at 0444 would refuse an ordinary
        // user's write.
        chmod(path.c_str(), entry.kind == EntryKind::read_only_file ? 0444 : 0644);
    }
    platform::host::file_tuning() = platform::host::FileTuning{};
    platform::host::reset_host_machine();
    platform::install_critical_error_handler();
}

void tear_down_machine() {
    platform::remove_critical_error_handler();
    platform::host::reset_host_machine();
    unsetenv("DOS_DRIVE_C");
    unsetenv("DOS_DRIVE_D");
    folder.reset();
}

std::optional<std::string> stored_bytes(std::string_view dos_path) {
    const std::filesystem::path path = host_path(dos_path);
    // A missing file or a directory gives no value, while an empty file gives an empty string.
    if (!std::filesystem::is_regular_file(path)) {
        return std::nullopt;
    }
    return test_support::read_whole_file(path);
}

void type_key(platform::KeyPress key) { platform::host::push_typed_key(key); }

INSTANTIATE_DOS_ANSWERS(Host);

}  // namespace dos_answers
