#include "win_paths.h"

#include <cwctype>

namespace platform::win {
namespace {

// The folder of a drive letter: the one DOS_DRIVE_X names where it is set and not empty,
// otherwise the system's own drive of that letter. Empty when Windows cannot make it a full path.
struct DriveFolder {
    std::wstring path;     // without the \\?\ prefix and without a trailing separator
    std::string variable;  // "DOS_DRIVE_D=..." when the variable made it
};

DriveFolder drive_folder(char letter) {
    const std::wstring name = L"DOS_DRIVE_" + std::wstring(1, static_cast<wchar_t>(letter));
    std::wstring value(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    DriveFolder folder;
    // A length of 0 means unset or empty, and one not below the buffer's size means the value did
    // not fit; both fall back to the drive's root.
    if (length > 0 && length < value.size()) {
        value.resize(length);
        folder.variable = utf8_of_wide(name) + "=" + utf8_of_wide(value);
    } else {
        value = std::wstring(1, static_cast<wchar_t>(letter)) + L":\\";
    }
    std::wstring full(32768, L'\0');
    const DWORD full_length =
        GetFullPathNameW(value.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // The path stays empty on failure, which resolve_dos_path answers with bad_path; variable is
    // kept for the trace.
    if (full_length == 0 || full_length >= full.size()) {
        return folder;
    }
    full.resize(full_length);
    // A drive's root keeps its separator ("Z:\"): without it, "Z:" names Z's current folder.
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) {
        full.pop_back();
    }
    folder.path = full;
    return folder;
}

// The prefix stops Windows from normalizing the name, so path must already be full and use
// backslashes. C:\out becomes \\?\C:\out, and \\srv\share becomes \\?\UNC\srv\share. The prefixed
// form is tested first because it begins with two backslashes as well.
std::wstring long_path(const std::wstring& path) {
    if (path.starts_with(L"\\\\?\\")) {
        return path;
    }
    if (path.starts_with(L"\\\\")) {
        return L"\\\\?\\UNC\\" + path.substr(2);
    }
    return L"\\\\?\\" + path;
}

// The attributes of a path, or nothing when it does not exist.
std::optional<DWORD> attributes_of(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(long_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    return attributes;
}

bool is_directory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool is_reparse_point(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// Clears system_error too, so a caller that still needs the last error must copy it before
// resolving a path, as note_failure does.
void trace_path(const DriveFolder& folder, const std::wstring& path) {
    PathTrace& trace = machine().files.trace;
    trace.windows_path = utf8_of_wide(path);
    trace.drive_variable = folder.variable;
    trace.system_error = 0;
}

std::wstring joined(const std::wstring& folder, const std::wstring& name) {
    return folder.ends_with(L'\\') ? folder + name : folder + L"\\" + name;
}

// Follows the directories of the walk from the drive's folder; false when one is missing.
bool walk_directories(const DosPathWalk& walk, std::wstring& path, std::size_t root_length,
                      ResolvedPath& resolved) {
    for (const WalkStep& step : walk.steps) {
        if (step.kind == WalkStep::Kind::leave) {
            // Leaving stops at the drive's folder. With root C:\out, of length 6, C:\out\A is cut
            // at index 6; at C:\out itself the separator is at 2, so the length stays 6. Z:\A is
            // cut to 3, not 2, and keeps the root's backslash.
            const std::size_t separator = path.rfind(L'\\');
            path.resize(separator == std::wstring::npos || separator < root_length ? root_length : separator);
            continue;
        }
        path = joined(path, wide_of_utf8(step.name));
        const std::optional<DWORD> attributes = attributes_of(path);
        if (!attributes || !is_directory(*attributes)) {
            return false;
        }
        // Stays set once a link was crossed, even if a later step leaves that directory.
        resolved.through_reparse_point = resolved.through_reparse_point || is_reparse_point(*attributes);
    }
    return true;
}

// The stored name of a DOS path's last component as a Windows name: its bytes are code page 437.
std::wstring windows_name(std::string_view stored) {
    std::wstring name;
    for (const char byte : stored) {
        name += cp437_glyph(static_cast<std::uint8_t>(byte));
    }
    return name;
}

}  // namespace

std::uint8_t current_drive() {
    wchar_t directory[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, directory);
    if (length >= 2 && directory[1] == L':' && std::iswalpha(directory[0])) {
        return static_cast<std::uint8_t>(std::towupper(directory[0]) - L'A');
    }
    return 2;  // a folder of the network, or none: C, as on a PC that started from its hard disk
}

ResolvedPath resolve_dos_path(std::string_view path) {
    const DosPathPlan plan = plan_dos_path(path, current_drive());
    const DosPathWalk& walk = plan.walk;
    ResolvedPath resolved;
    resolved.drive = plan.drive;
    const DriveFolder folder = drive_folder(static_cast<char>('A' + plan.drive));
    std::wstring walked = folder.path;
    trace_path(folder, walked);
    const std::optional<DWORD> root = folder.path.empty() ? std::nullopt : attributes_of(folder.path);
    // On these failures the trace still names the drive's folder, since walked is not traced
    // again.
    if (!root || !is_directory(*root) || walk.refused ||
        !walk_directories(walk, walked, folder.path.size(), resolved)) {
        resolved.target = PathTarget::bad_path;
        return resolved;
    }
    trace_path(folder, walked);
    // A last name answered here is not looked up on the disk, and windows_path and root_length are
    // not filled in.
    if (const std::optional<PathTarget> target = target_of_last_name(walk.last)) {
        resolved.target = *target;
        resolved.device = walk.device;
        return resolved;
    }
    walked = joined(walked, windows_name(walk.name));
    trace_path(folder, walked);
    // Set before the lookup, so a missing file has its path too. root_length counts the prefix, so
    // that windows_path can be split there: 10 for \\?\C:\out.
    resolved.windows_path = long_path(walked);
    resolved.root_length = long_path(folder.path).size();
    const std::optional<DWORD> attributes = attributes_of(walked);
    if (!attributes) {
        resolved.target = PathTarget::missing;
        return resolved;
    }
    resolved.through_reparse_point = resolved.through_reparse_point || is_reparse_point(*attributes);
    resolved.target = is_directory(*attributes) ? PathTarget::directory : PathTarget::file;
    return resolved;
}

namespace {

std::optional<std::wstring> final_path_of(HANDLE handle) {
    std::wstring path(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= path.size()) {
        return std::nullopt;
    }
    path.resize(length);
    return path;
}

}  // namespace

// Compares the final path of the open handle with the path that was named. The drive's folder may
// itself lie behind a link, so the expected path starts from that folder's final path. When
// Windows cannot give either path the answer is false. The file handle stays open.
bool leads_where_named(HANDLE file, const ResolvedPath& resolved) {
    const std::wstring root = resolved.windows_path.substr(0, resolved.root_length);
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
    const HANDLE folder =
        CreateFileW(root.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::optional<std::wstring> final_root = final_path_of(folder);
    CloseHandle(folder);
    const std::optional<std::wstring> final_file = final_path_of(file);
    if (!final_root || !final_file) {
        return false;
    }
    std::wstring rest = resolved.windows_path.substr(resolved.root_length);
    if (!rest.empty() && rest.front() != L'\\' && !final_root->ends_with(L'\\')) {
        rest.insert(rest.begin(), L'\\');
    }
    if (!rest.empty() && rest.front() == L'\\' && final_root->ends_with(L'\\')) {
        rest.erase(rest.begin());
    }
    const std::wstring expected = *final_root + rest;
    // Case is ignored, because the final path has the case stored on the disk.
    return CompareStringOrdinal(expected.data(), static_cast<int>(expected.size()), final_file->data(),
                                static_cast<int>(final_file->size()), TRUE) == CSTR_EQUAL;
}

std::string shown_windows_path(const std::wstring& path) {
    // Tested before the shorter prefix it contains; otherwise \\?\UNC\srv\share would be shown as
    // UNC\srv\share.
    if (path.starts_with(L"\\\\?\\UNC\\")) {
        return "\\\\" + utf8_of_wide(std::wstring_view(path).substr(8));
    }
    if (path.starts_with(L"\\\\?\\")) {
        return utf8_of_wide(std::wstring_view(path).substr(4));
    }
    return utf8_of_wide(path);
}

}  // namespace platform::win
