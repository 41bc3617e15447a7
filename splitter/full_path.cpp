// The full path that the splitter gives a name: drive, directory from the root and DOS's
// upper-case 8.3 components, with the names DOS refuses refused.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "platform/dos_names.h"
#include "platform/files.h"
#include "splitter/text_files.h"

namespace splitter {

namespace failure = common::failure;

namespace {

// The bytes that no component of a name may hold: control bytes, 7Fh, bytes of 80h and above and
// eleven punctuation characters, one flag per byte.
constexpr std::array<bool, 256> refused_name_characters = [] {
    std::array<bool, 256> refused{};
    for (std::size_t c = 0; c < refused.size(); ++c) {
        refused[c] = c < 0x20 || c == 0x7F || c >= 0x80;
    }
    for (const char c : std::string_view("\"+,:;<=>[]|")) {
        refused[static_cast<std::uint8_t>(c)] = true;
    }
    return refused;
}();

constexpr bool is_refused_name_character(std::uint8_t c) { return refused_name_characters[c]; }

// Where the next "\" or "/" stands in a name, or npos.
std::size_t find_separator(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' || name[i] == '/') {
            return i;
        }
    }
    return std::string_view::npos;
}

using platform::upper_case;

// Appends one component of a name as it goes into the full path, or refuses it.
void append_component(std::string& full, std::string_view raw) {
    bool has_dot = false;
    std::size_t characters = 0;
    for (char c : raw) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (is_refused_name_character(byte)) {
            common::fail(failure::bad_file_name);
        }
        if (c == '.') {
            if (has_dot) {
                common::fail(failure::bad_file_name);
            }
            has_dot = true;
            full += '.';
            continue;
        }
        if (!has_dot && characters == 8) {
            // A ninth character without a dot starts the extension.
            full += '.';
            has_dot = true;
        }
        full += upper_case(c);
        ++characters;
    }
}

// Where the backslash before the last component of a full path being built stands, or npos while
// it holds no component. The drive takes the first two places, and may be any byte.
std::size_t find_last_component(const std::string& full) {
    const std::size_t backslash = full.rfind('\\');
    return backslash == std::string::npos || backslash < 2 ? std::string::npos : backslash;
}

// Whether a component holds a wildcard, "*" or "?".
bool holds_wildcard(std::string_view component) {
    return std::any_of(component.begin(), component.end(), [](char c) { return c == '*' || c == '?'; });
}

// Appends the current directory of the drive that a full path being built starts with, after
// its "X:"; an unknown drive ends with "Device unavailable".
void append_current_directory(std::string& full) {
    const char letter = full.front();
    if (letter < 'A' || letter > 'Z') {
        common::fail(failure::device_unavailable);
    }
    const platform::DosDirectoryAnswer current =
        platform::dos_current_directory(static_cast<std::uint8_t>(letter - 'A' + 1));
    if (!current.status.ok()) {
        common::fail(failure::device_unavailable);
    }
    std::string_view directory = current.directory;
    while (!directory.empty()) {
        const std::size_t cut = directory.find('\\');
        full += '\\';
        full += directory.substr(0, cut);
        directory = cut == std::string_view::npos ? std::string_view{} : directory.substr(cut + 1);
    }
}

}  // namespace

std::string make_full_path(std::string_view name) {
    // The path is built in place: the drive, then each component after its backslash. No
    // component holds a backslash, so ".." takes back everything from the last one.
    std::string full;
    full.reserve(longest_full_path + 1);
    if (name.size() >= 2 && name[1] == ':') {
        full += upper_case(name[0]);
        name.remove_prefix(2);
    } else {
        full += static_cast<char>('A' + platform::dos_current_drive());
    }
    full += ':';

    if (name.empty() || (name.front() != '\\' && name.front() != '/')) {
        append_current_directory(full);
    } else {
        name.remove_prefix(1);
    }

    // The remaining characters, component by component; both separators count.
    bool ends_in_separator = name.empty();
    while (!name.empty()) {
        const std::size_t cut = find_separator(name);
        const std::string_view raw = name.substr(0, cut);
        name = cut == std::string_view::npos ? std::string_view{} : name.substr(cut + 1);
        ends_in_separator = cut != std::string_view::npos && name.empty();
        if (raw == ".") {
            continue;
        }
        if (raw == "..") {
            const std::size_t last = find_last_component(full);
            if (last == std::string::npos) {
                common::fail(failure::bad_file_name);
            }
            full.resize(last);
            continue;
        }
        if (raw.starts_with("..")) {
            common::fail(failure::bad_file_name);
        }
        full += '\\';
        append_component(full, raw);
    }
    // The wildcard test looks at the last component of the finished path: a "." or ".." at the
    // end of the name leaves an earlier component last. A wildcard in a directory is passed on.
    const std::size_t last = find_last_component(full);
    if (!ends_in_separator && last != std::string::npos &&
        holds_wildcard(std::string_view(full).substr(last + 1))) {
        common::fail(failure::bad_file_name);
    }
    if (last == std::string::npos || ends_in_separator) {
        full += '\\';
    }
    if (full.size() > longest_full_path) {
        common::fail(failure::bad_file_name);
    }
    return full;
}

}  // namespace splitter
