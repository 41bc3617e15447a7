// The Windows machine's note beside a failure report (failure_note.h, host_note.h): at the end of
// the run, once the user's screen is back, a line or two on standard error that say where the
// DOS path lies on Windows and what Windows answered.
#include "platform/failure_note.h"
#include "platform/host/host_note.h"
#include "outside_text.h"
#include "win_paths.h"

namespace platform::win {
namespace {

std::string system_error_text(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring{};
    if (text != nullptr) {
        LocalFree(text);
    }
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.' ||
                                message.back() == L' ')) {
        message.pop_back();
    }
    return message.empty() ? "Windows error " + std::to_string(error) : utf8_of_wide(message);
}

std::string first_line(const WinNote& note) {
    const FailureWords& words = note.words;
    std::string line = note.message;
    if (!words.doing.empty()) {
        line += " while " + words.doing;
    }
    if (!words.dos_path.empty()) {
        line += " " + shown(words.dos_path);
    }
    if (words.subject == FailureSubject::standard_input) {
        line += " from standard input";
    } else if (words.subject == FailureSubject::standard_output) {
        line += " to standard output";
    }
    if (!words.need.empty()) {
        line += "; " + words.need;
    }
    if (words.subject == FailureSubject::screen) {
        line +=
            "; the terminal is " + std::to_string(note.screen_columns) + " x " + std::to_string(note.screen_rows);
    }
    return line;
}

std::string arguments_line(const std::vector<std::string>& arguments) {
    std::string line = "the command line is ignored, as on DOS: ";
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        line += (index == 0 ? "" : " ") + shown_on_terminal(arguments[index], TerminalText::utf8, Quoting::always);
    }
    return line;
}

std::string note_text(std::string_view program_name) {
    const WinNote& note = machine().note;
    const std::string prefix = std::string(program_name) + ": ";
    std::string text;
    if (!note.ignored_arguments.empty()) {
        text += prefix + arguments_line(note.ignored_arguments) + "\r\n";
    }
    if (note.failed) {
        text += prefix + first_line(note) + "\r\n";
        const std::string_view last_name =
            std::string_view(note.words.dos_path).substr(note.words.dos_path.find_last_of("\\:/") + 1);
        if (note.words.subject == FailureSubject::file && device_named(last_name) != DosDevice::none) {
            text += prefix + shown(note.words.dos_path) +
                    " names one of DOS's devices, in every folder, not a file\r\n";
        } else if (note.words.subject == FailureSubject::file && !note.trace.windows_path.empty()) {
            std::string line = prefix + "Windows path " + shown(note.trace.windows_path);
            if (!note.trace.drive_variable.empty()) {
                line += " (" + shown(note.trace.drive_variable) + ")";
            }
            if (note.trace.system_error != 0) {
                line += ": " + system_error_text(note.trace.system_error);
            }
            text += line + "\r\n";
        }
    }
    if (note.bare_line_feeds) {
        text += prefix +
                (note.bare_line_feeds_path.empty() ? std::string("standard input")
                                                   : shown(note.bare_line_feeds_path)) +
                " has line feeds but no carriage return, so a line ends only at a carriage return (Enter) "
                "here\r\n";
    }
    return text;
}

}  // namespace

// Writes what the note holds beyond what was written of it already, on standard error.
void write_rest_of_note(std::string_view program_name) {
    WinNote& note = machine().note;
    const std::string text = note_text(program_name);
    if (text.size() <= note.written) {
        return;
    }
    const std::string rest = text.substr(note.written);
    note.written = text.size();
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (is_console_handle(error)) {
        const std::wstring wide = wide_of_utf8(rest);
        (void)WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        (void)WriteFile(error, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr);
    }
}

}  // namespace platform::win

namespace platform {

void note_failure(std::string_view message, const FailureWords& words) {
    win::Machine& machine = win::machine();
    win::WinNote& note = machine.note;
    if (note.failed) {
        // The first failure is the one the run is about; a report of the end step follows it.
        return;
    }
    note.failed = true;
    note.message = message;
    note.words = words;
    const DWORD error = machine.files.trace.system_error;
    if (words.subject == FailureSubject::file && !words.dos_path.empty()) {
        (void)win::resolve_dos_path(words.dos_path);
    }
    note.trace = machine.files.trace;
    note.trace.system_error = error;
    if (words.subject == FailureSubject::screen) {
        const VideoState state = machine.video.state;
        note.screen_columns = state.columns;
        note.screen_rows = state.rows;
    }
}

// With no screen of the program's own shown, the note goes out before the return prompt waits;
// the screen's buffer would hide it, so it waits for the end there.
void note_report_made() {
    win::WinNote& note = win::machine().note;
    if (!win::screen_active() && !note.program_name.empty()) {
        win::flush_console_output();
        win::write_rest_of_note(note.program_name);
    }
}

void note_bare_line_feeds(std::string_view dos_path) {
    win::WinNote& note = win::machine().note;
    if (!note.bare_line_feeds) {
        note.bare_line_feeds = true;
        note.bare_line_feeds_path = dos_path;
    }
}

}  // namespace platform

namespace platform::host {

// The process entry's last call: the console is put back and the note goes out; the machine goes
// when main's run of it ends.
void begin_host_note(std::string_view program_name, std::span<const char* const> ignored_arguments) {
    win::WinNote& note = win::machine().note;
    note.program_name = program_name;
    for (const char* argument : ignored_arguments) {
        note.ignored_arguments.emplace_back(argument);
    }
}

void write_host_note(std::string_view program_name) {
    win::end_screen();
    win::end_keyboard();
    win::flush_console_output();
    win::write_rest_of_note(program_name);
}

}  // namespace platform::host
