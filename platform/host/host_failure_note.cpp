// The host's note beside a failure report: the program's words about what it was doing, where
// the DOS path it names lies on the host and what the host answered, or the terminal's size; and
// the hint about input whose lines end in line feeds alone. Written on standard error at the end
// of the run, after the terminal is put back, so that standard output keeps exactly what DOS
// printed.
#include "host_failure_note.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "host_cp437.h"
#include "host_system_calls.h"
#include "host_terminal.h"
#include "platform/dos_names.h"
#include "platform/failure_note.h"
#include "platform/host/host_note.h"

namespace platform::host {

namespace {


// Where a DOS path lies on the host: the drive's directory from its variable, then each name as
// the host spells it, found without regard to case as DOS finds it.
struct HostPlace {
    std::string path;
    std::string drive;   // "DOS_DRIVE_D=/srv/d", or what an unset variable means
    int walk_error = 0;  // why the walk stopped short: a missing name, or what the host answered
};

// The entry of a directory that bears this name in any case; the host's spelling of it.
std::optional<std::string> find_entry(const std::string& directory, std::string_view name, int& error) {
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
        error = errno;
        return std::nullopt;
    }
    const std::string wanted(name);
    std::optional<std::string> found;
    while (const dirent* entry = readdir(listing)) {
        if (wanted == entry->d_name) {
            found = wanted;
            break;
        }
        if (!found && strcasecmp(wanted.c_str(), entry->d_name) == 0) {
            found = entry->d_name;
        }
    }
    closedir(listing);
    if (!found) {
        error = ENOENT;
    }
    return found;
}

HostPlace place_on_host(std::string_view dos_path) {
    HostPlace place;
    char letter = 'C';
    if (dos_path.size() >= 2 && dos_path[1] == ':') {
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(dos_path[0])));
        dos_path.remove_prefix(2);
    }
    const std::string variable = std::string("DOS_DRIVE_") + letter;
    const char* value = std::getenv(variable.c_str());
    std::string path;
    if (value != nullptr && *value != '\0') {
        path = value;
        place.drive = variable + "=" + value;
    } else {
        char directory[PATH_MAX];
        path = getcwd(directory, sizeof directory) != nullptr ? directory : ".";
        place.drive = variable + " unset: the working directory";
    }
    struct stat state {};
    if (stat(path.c_str(), &state) != 0) {
        place.walk_error = errno;
    } else if (!S_ISDIR(state.st_mode)) {
        place.walk_error = ENOTDIR;
    }
    std::size_t start = 0;
    while (start < dos_path.size()) {
        std::size_t end = dos_path.find_first_of("\\/", start);
        if (end == std::string_view::npos) {
            end = dos_path.size();
        }
        const std::string_view name = dos_path.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") {
            continue;
        }
        std::optional<std::string> found;
        if (place.walk_error == 0 && name != "..") {
            found = find_entry(path, name, place.walk_error);
        }
        if (!path.ends_with('/')) {
            path += '/';
        }
        path += found ? *found : std::string(name);
    }
    place.path = path;
    return place;
}

// A host path as the shell takes it back: in single quotes where it needs them.
std::string quoted_for_shell(const std::string& path) {
    if (path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
        std::string::npos) {
        return path;
    }
    std::string quoted = "'";
    for (const char c : path) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The file system of a path that has nothing left to give: the likely cause of a short write.
bool file_system_full(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct statvfs state {};
    return statvfs(directory.c_str(), &state) == 0 && state.f_bavail == 0;
}

// Where a text shown in the note comes from: the program (code page 437) or the host (UTF-8).
enum class TextOrigin : std::uint8_t { dos, host };

// A text as the note shows it on a UTF-8 terminal: control bytes as escapes (a name may hold a
// line feed), the code page's upper half of a DOS text as its glyphs, and no more than the first
// 100 bytes.
std::string shown_text(std::string_view text, TextOrigin origin = TextOrigin::dos) {
    constexpr std::size_t most_bytes = 100;
    std::string shown;
    for (const char c : text.substr(0, most_bytes)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\r') {
            shown += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            static constexpr char digits[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 0x0F];
        } else if (byte < 0x80 || origin == TextOrigin::host) {
            shown += c;
        } else {
            // Code page 437's upper half lies between U+00A0 and U+25A0: two or three UTF-8 bytes.
            const char32_t glyph = cp437_glyph(byte);
            if (glyph < 0x800) {
                shown += static_cast<char>(0xC0 | (glyph >> 6));
            } else {
                shown += static_cast<char>(0xE0 | (glyph >> 12));
                shown += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
            }
            shown += static_cast<char>(0x80 | (glyph & 0x3F));
        }
    }
    if (text.size() > most_bytes) {
        shown += "...";
    }
    return shown;
}

// Writes the text, giving up at the first refusal: a note has nowhere else to go.
void write_text(int fd, std::string_view text) {
    (void)write_all(fd, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace

void note_host_error(int error) { host_note().pending_error = error; }

void settle_failure_answer() { host_note().answer_error = std::exchange(host_note().pending_error, 0); }

std::string host_note_text(std::string_view program_name) {
    const std::string prefix = std::string(program_name) + ": ";
    std::string text;
    if (host_note().failed) {
        const FailureWords& words = host_note().words;
        std::string line = prefix + host_note().message;
        if (!words.doing.empty()) {
            line += " while " + words.doing;
        }
        if (!words.dos_path.empty()) {
            line += " " + shown_text(words.dos_path);
        }
        if (words.subject == FailureSubject::standard_input) {
            line += " from standard input";
        } else if (words.subject == FailureSubject::standard_output) {
            line += " to standard output";
        }
        if (words.subject != FailureSubject::file && host_note().host_error != 0) {
            line += std::string(": ") + std::strerror(host_note().host_error);
        }
        if (!words.need.empty()) {
            line += "; " + words.need;
        }
        if (words.subject == FailureSubject::screen) {
            line += host_note().terminal.columns > 0
                        ? "; the terminal is " + std::to_string(host_note().terminal.columns) + " x " +
                              std::to_string(host_note().terminal.rows)
                        : std::string("; there is no terminal");
        }
        text += line + "\n";
        const std::string_view last_name =
            std::string_view(words.dos_path).substr(words.dos_path.find_last_of("\\:/") + 1);
        if (words.subject == FailureSubject::file && !words.dos_path.empty() &&
            device_named(last_name) != DosDevice::none) {
            // A device's name is no host file: saying where the host would keep it would mislead.
            text +=
                prefix + shown_text(words.dos_path) + " names one of DOS's devices, in every folder, not a file\n";
        } else if (words.subject == FailureSubject::file && !words.dos_path.empty()) {
            const HostPlace place = place_on_host(words.dos_path);
            line = prefix + "host path " + shown_text(place.path, TextOrigin::host) + " (" + place.drive + ")";
            const int error = host_note().host_error != 0 ? host_note().host_error : place.walk_error;
            if (error != 0) {
                line += std::string(": ") + std::strerror(error);
            } else if (file_system_full(place.path)) {
                line += ": no space left on its file system";
            }
            text += line + "\n";
        }
    }
    for (const std::string& dos_path : host_note().bare_line_feeds) {
        if (dos_path.empty()) {
            text += prefix +
                    "standard input ended after a line feed, but a line ends with a carriage return (Enter) "
                    "here; convert it first: ... | sed 's/\\r*$/\\r/' | " +
                    std::string(program_name) + "\n";
        } else {
            text += prefix + shown_text(dos_path) +
                    " has line feeds but no carriage return, so it is one single line; convert it first: "
                    "sed -i 's/\\r*$/\\r/' " +
                    quoted_for_shell(place_on_host(dos_path).path) + "\n";
        }
    }
    return text;
}


void write_host_note(std::string_view program_name) {
    close_terminal();
    const std::string text = host_note_text(program_name);
    if (!text.empty()) {
        write_text(STDERR_FILENO, text);
    }
}

}  // namespace platform::host

namespace platform {

void note_failure(std::string_view message, const FailureWords& words) {
    host::HostNote& note = host::host_note();
    if (note.failed) {
        // The first failure is the one the run is about; a report of the end step follows it.
        return;
    }
    note.failed = true;
    note.message = message;
    note.words = words;
    note.host_error =
        words.subject == FailureSubject::none || words.subject == FailureSubject::screen ? 0 : note.answer_error;
    if (words.subject == FailureSubject::screen) {
        note.terminal = host::terminal_size();
    }
}

void note_bare_line_feeds(std::string_view dos_path) {
    for (const std::string& noted : host::host_note().bare_line_feeds) {
        if (noted == dos_path) {
            return;
        }
    }
    host::host_note().bare_line_feeds.emplace_back(dos_path);
}

}  // namespace platform
