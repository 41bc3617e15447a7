// The table of DOS answers on the Windows machine, over real files: drives C and D are folders
// of a temporary folder (DOS_DRIVE_C and DOS_DRIVE_D), and every entry bears the name DOS
// stores it under.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/dos_answers_table.h"
#include "win_machine.h"

namespace dos_answers {
namespace {

namespace fs = std::filesystem;

// Empty until set_up_machine names it. host_path builds on it, so stored_bytes has meaning between
// set-up and tear-down.
fs::path folder;

fs::path host_path(std::string_view dos_path) {
    fs::path path = folder / std::string(1, static_cast<char>(dos_path[0] - 'A' + 'a'));
    std::string_view rest = dos_path.substr(3);
    while (!rest.empty()) {
        const std::size_t separator = rest.find('\\');
        path /= std::string(rest.substr(0, separator));
        rest = separator == std::string_view::npos ? std::string_view{} : rest.substr(separator + 1);
    }
    return path;
}

// Windows can refuse to delete a read-only file, so tear_down_machine calls this before
// remove_all. With the error code, a missing root gives no entries instead of an exception.
void clear_read_only(const fs::path& root) {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
        SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

}  // namespace

void set_up_machine() {
    folder = fs::temp_directory_path() / ("dos-answers-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char drive : {'c', 'd'}) {
        fs::create_directory(folder / std::string(1, drive));
        const std::wstring variable = std::wstring(L"DOS_DRIVE_") + static_cast<wchar_t>(drive - 'a' + 'A');
        SetEnvironmentVariableW(variable.c_str(), (folder / std::string(1, drive)).c_str());
    }
    for (const Entry& entry : machine_entries) {
        const fs::path path = host_path(entry.dos_path);
        if (entry.kind == EntryKind::directory) {
            fs::create_directories(path);
            continue;
        }
        // The temporary stream closes at the end of this statement, so the bytes are written
        // before the file turns read-only. It makes no folders: a directory entry must precede the
        // files inside it in machine_entries.
        std::ofstream(path, std::ios::binary) << entry.bytes;
        if (entry.kind == EntryKind::read_only_file) {
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
        }
    }
    platform::win::build_machine();
    platform::install_critical_error_handler();
}

void tear_down_machine() {
    platform::remove_critical_error_handler();
    platform::win::take_down_machine();
    SetEnvironmentVariableW(L"DOS_DRIVE_C", nullptr);
    SetEnvironmentVariableW(L"DOS_DRIVE_D", nullptr);
    clear_read_only(folder);
    std::error_code error;
    fs::remove_all(folder, error);
}

std::optional<std::string> stored_bytes(std::string_view dos_path) {
    const fs::path path = host_path(dos_path);
    if (!fs::is_regular_file(path)) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    // An empty file sets failbit on bytes, yet str() still gives an empty string, which stays
    // distinct from the nullopt of a missing file or a directory.
    bytes << file.rdbuf();
    return bytes.str();
}

void type_key(platform::KeyPress key) { platform::win::push_typed_key(key); }

INSTANTIATE_DOS_ANSWERS(Windows);

}  // namespace dos_answers
