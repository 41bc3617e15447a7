// The host's note beside a failure report: the program's words about what it was doing, where
// the DOS path it names lay on the host as the file services used it and what the host answered,
// or the terminal's size; the hint about input whose lines end in line feeds alone; and the
// arguments the program ignored. Every outside text in it is shown through shown_on_terminal and
// every command through shell_operand, so that no line of it drives the terminal or runs more
// than it says. Written on standard error after the report and before the return prompt where no
// screen owns the terminal, else at the end of the run once the terminal is put back, so that
// standard output keeps exactly what DOS printed.
#include "note/host_failure_note.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "terminal/host_character_set.h"
#include "console/host_console_output.h"
#include "terminal/host_cp437.h"
#include "files/host_file_state.h"
#include "host_system_calls.h"
#include "terminal/host_terminal.h"
#include "outside_text.h"
#include "platform/dos_names.h"
#include "platform/failure_note.h"
#include "platform/host/host_note.h"

namespace platform::host {

namespace {


// A text of the host (a name, a variable, an argument) as the note shows it.
std::string shown_host_text(std::string_view text) { return shown_on_terminal(text, terminal_text()); }

// A DOS text as the note shows it: the code page's upper half as its glyphs in UTF-8, then shown
// as any outside text is.
std::string shown_dos_text(std::string_view text) {
    std::string glyphs;
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            glyphs += c;
        } else {
            append_utf8(glyphs, cp437_glyph(byte));
        }
    }
    return shown_host_text(glyphs);
}

// The host path of a place: the drive's directory, or the working directory when the drive has
// no variable, and the path beneath it.
std::string host_path_of(const HostPlace& place) {
    std::string path = place.drive_directory;
    if (path.empty()) {
        char directory[PATH_MAX];
        path = getcwd(directory, sizeof directory) != nullptr ? directory : ".";
    }
    if (!place.relative_path.empty()) {
        if (!path.ends_with('/')) {
            path += '/';
        }
        path += place.relative_path;
    }
    return path;
}

std::string drive_text(const HostPlace& place) {
    const std::string variable = std::string("DOS_DRIVE_") + static_cast<char>('A' + place.drive);
    return place.drive_directory.empty() ? variable + " unset: the working directory"
                                         : variable + "=" + shown_host_text(place.drive_directory);
}

// The file system of a path that has nothing left to give: the likely cause of a short write.
bool file_system_full(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct statvfs state {};
    return statvfs(directory.c_str(), &state) == 0 && state.f_bavail == 0;
}

std::string reason_text(const HostCause& cause) {
    switch (cause.reason) {
        case HostReason::read_only:
            return "it is read-only (its owner's write bit is off: chmod u+w)";
        case HostReason::more_links:
            return "it has more than one hard link, and the other names may lie anywhere";
        case HostReason::symbolic_link:
            return "a symbolic link stands in its place or on its way (a file written follows none, a file "
                   "read none that leads out of its drive)";
        case HostReason::directory:
            return "it is a directory";
        case HostReason::not_a_file:
            return "it is no regular file (a FIFO, a socket or a device node)";
        case HostReason::locked:
            return cause.process > 0 ? "process " + std::to_string(cause.process) + " holds a lock on it"
                                     : std::string("another process holds a lock on it");
        case HostReason::standard_output:
            return "it is the file that standard output goes to";
        case HostReason::standard_input:
            return "it is the file that standard input comes from";
        case HostReason::open_elsewhere:
            return "the program has it open already as " + shown_dos_text(cause.other);
        case HostReason::folder_not_writable:
            return "its folder is not writable (chmod u+w on the folder)";
        case HostReason::none:
            break;
    }
    return "";
}

// What the host answered about a file: the reason, else its error, else a full file system.
std::string cause_text(const HostCause& cause, const std::string& host_path) {
    if (cause.reason != HostReason::none) {
        return ": " + reason_text(cause);
    }
    if (cause.error == EFBIG) {
        rlimit limit{};
        if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            return std::string(": ") + std::strerror(EFBIG) + ": the file size limit (ulimit -f) is " +
                   std::to_string(limit.rlim_cur) + " bytes";
        }
    }
    if (cause.error != 0) {
        return std::string(": ") + std::strerror(cause.error);
    }
    return file_system_full(host_path) ? ": no space left on its file system" : "";
}

std::string first_failure_line(std::string_view message, const FailureWords& words, const HostCause& cause) {
    std::string line = std::string(message);
    if (!words.doing.empty()) {
        line += " while " + words.doing;
    }
    if (!words.dos_path.empty()) {
        line += " " + shown_dos_text(words.dos_path);
    }
    if (words.subject == FailureSubject::standard_input) {
        line += " from standard input";
    } else if (words.subject == FailureSubject::standard_output) {
        line += " to standard output";
    }
    if (words.subject != FailureSubject::file && cause.error != 0) {
        line += std::string(": ") + std::strerror(cause.error);
    }
    if (!words.need.empty()) {
        line += "; " + words.need;
    }
    if (words.subject == FailureSubject::screen) {
        const TerminalSize terminal = terminal_size();
        line += terminal.columns > 0 ? "; the terminal is " + std::to_string(terminal.columns) + " x " +
                                           std::to_string(terminal.rows)
                                     : std::string("; there is no terminal");
    }
    return line;
}

// The line about the host file of a failure: where the file services reached or tried its DOS
// path and what the host answered; nothing where they never used it.
std::optional<std::string> place_line(const FailureWords& words, const HostCause& cause) {
    if (words.subject != FailureSubject::file || words.dos_path.empty()) {
        return std::nullopt;
    }
    const std::string_view last_name =
        std::string_view(words.dos_path).substr(words.dos_path.find_last_of("\\:/") + 1);
    if (device_named(last_name) != DosDevice::none) {
        // A device's name is no host file: saying where the host would keep it would mislead.
        return shown_dos_text(words.dos_path) + " names one of DOS's devices, in every folder, not a file";
    }
    const std::optional<HostPlace> place = host_place_used(words.dos_path);
    if (!place) {
        return std::nullopt;
    }
    const std::string path = host_path_of(*place);
    HostCause shown = cause;
    if (shown.error == 0 && shown.reason == HostReason::none) {
        shown.error = place->error;
    }
    return "host path " + shown_host_text(path) + " (" + drive_text(*place) + ")" + cause_text(shown, path);
}

std::string hint_line(std::string_view dos_path, std::string_view program_name) {
    const std::string sed = "sed 's/\\r*$/\\r/'";
    if (dos_path.empty()) {
        return "standard input ended after a line feed, but a line ends with a carriage return (Enter) here; "
               "convert it first: ... | " +
               sed + " | " + std::string(program_name);
    }
    std::string line =
        shown_dos_text(dos_path) + " has line feeds but no carriage return, so it is one single line; convert it";
    const std::optional<HostPlace> place = host_place_used(dos_path);
    const std::optional<std::string> operand =
        place ? shell_operand(host_path_of(*place), terminal_text()) : std::nullopt;
    if (!operand) {
        return line + " first, so that each line ends in CR LF";
    }
    return line + " first: sed -i 's/\\r*$/\\r/' " + *operand;
}

std::string arguments_line(const std::vector<std::string>& arguments) {
    std::string line = "the command line is ignored, as on DOS: ";
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        line += (index == 0 ? "" : " ") + shown_on_terminal(arguments[index], terminal_text(), Quoting::always);
    }
    return line;
}

}  // namespace

std::string host_note_text(std::string_view program_name) {
    const std::string prefix = std::string(program_name) + ": ";
    std::string text;
    if (!host_note().ignored_arguments.empty()) {
        text += prefix + arguments_line(host_note().ignored_arguments) + "\n";
    }
    for (const std::string& line : host_note().failure_lines) {
        text += prefix + line + "\n";
    }
    for (const auto& [dos_path, hint] : host_note().bare_line_feeds) {
        text += prefix + (dos_path.empty() ? hint_line(dos_path, program_name) : hint) + "\n";
    }
    return text;
}


void begin_host_note(std::string_view program_name, std::span<const char* const> ignored_arguments) {
    host_note().program_name = program_name;
    for (const char* argument : ignored_arguments) {
        host_note().ignored_arguments.emplace_back(argument);
    }
}

namespace {

// Writes what the note holds beyond what was written of it already.
void write_rest_of_note(std::string_view program_name) {
    const std::string text = host_note_text(program_name);
    if (text.size() > host_note().written) {
        (void)write_all(STDERR_FILENO,
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()) + host_note().written,
                                  text.size() - host_note().written));
        host_note().written = text.size();
    }
}

}  // namespace

void write_host_note(std::string_view program_name) {
    close_terminal();
    write_rest_of_note(program_name);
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
    host::HostCause cause;
    if (words.subject != FailureSubject::none && words.subject != FailureSubject::screen) {
        cause = note.answer;
    }
    note.failure_lines.push_back(host::first_failure_line(message, words, cause));
    if (std::optional<std::string> line = host::place_line(words, cause)) {
        note.failure_lines.push_back(std::move(*line));
    }
}

void note_bare_line_feeds(std::string_view dos_path) {
    for (const auto& noted : host::host_note().bare_line_feeds) {
        if (noted.first == dos_path) {
            return;
        }
    }
    // The hint names the host file as the file services used it now.
    host::host_note().bare_line_feeds.emplace_back(dos_path,
                                                   dos_path.empty() ? "" : host::hint_line(dos_path, ""));
}

void note_report_made() {
    // With no screen on the terminal, the note goes out before the return prompt waits; a screen
    // would draw over it, so it waits for the end there.
    if (!host::terminal_session_open() && !host::host_note().program_name.empty()) {
        host::flush_console_output();
        host::write_rest_of_note(host::host_note().program_name);
    }
}

}  // namespace platform
