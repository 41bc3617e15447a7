// Test helper that runs one command in a real terminal: a detached tmux session on a tmux server
// of the test's own, which the test types at and whose screen, colours and cursor it reads back.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

namespace test_support {

// A program in a directory of PATH as a full path, since run_process takes one. A program that no
// directory has ends the test at once with what is missing, rather than leaving it to wait for a
// screen that never comes.
inline std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string searched = path != nullptr ? path : "/usr/bin:/bin";
    std::stringstream directories(searched);
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(directory) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    throw std::runtime_error(name + " was not found in PATH (" + searched + "); install it (scripts/setup)");
}

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Whether the condition holds, asked again and again at the interval until it does or the
// patience runs out: long enough for a loaded machine, and a condition that holds returns at once.
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds poll_interval = std::chrono::milliseconds(20)) {
    constexpr auto patience = std::chrono::seconds(30);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(poll_interval);
    }
    return condition();
}

// The size of a terminal in character cells.
struct TerminalSize {
    int columns = 80;
    int rows = 25;
};

// Where tmux sees the pane's cursor, counted from 0, and whether it shows.
struct TmuxCursor {
    int column = -1;
    int row = -1;
    bool visible = false;

    friend bool operator==(const TmuxCursor&, const TmuxCursor&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const TmuxCursor& cursor) {
    return out << "{column " << cursor.column << ", row " << cursor.row << ", "
               << (cursor.visible ? "visible" : "hidden") << "}";
}

// What a capture does with the blanks that end a row: tmux drops them, or keeps those that the
// program wrote.
enum class RowEnds { Trimmed, Kept };

// One tmux server of its own, its socket in a fresh folder, with one detached session of one
// pane that runs a command. When the command ends its exit status is kept and the pane stays
// open, so that the screen it left can still be read. The server and its folder go with the
// object.
class TmuxPane {
public:
    // Starts the server and the session: the command (a program, then its arguments, which no
    // shell takes apart) runs in the directory with these variables added to its environment;
    // started() tells whether tmux took it.
    TmuxPane(TerminalSize size, const std::vector<std::string>& command, const std::filesystem::path& directory,
             const std::map<std::string, std::string>& environment = {})
        : socket_((folder_.path() / "tmux.socket").string()) {
        // A command that cannot start ends the test at once with what is missing.
        if (command.empty() || (command.front().starts_with('/') && access(command.front().c_str(), X_OK) != 0)) {
            throw std::runtime_error("cannot start " +
                                     (command.empty() ? std::string("no command") : command.front()) +
                                     " in the terminal: no such program (is it built?)");
        }
        (void)find_program("tmux");
        const std::filesystem::path config = folder_.path() / "tmux.conf";
        // The programs see a terminal with colours, and with no status line every row is the
        // program's.
        write_whole_file(config, "set -g default-terminal tmux-256color\nset -g status off\n");
        std::vector<std::string> arguments{"-f",          config.string(),
                                           "new-session", "-d",
                                           "-s",          session_name,
                                           "-x",          std::to_string(size.columns),
                                           "-y",          std::to_string(size.rows),
                                           "-c",          directory.string()};
        // The programs draw in the locale's character set: UTF-8 unless the test names another,
        // whatever locale the tests themselves run in.
        std::map<std::string, std::string> variables{{"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"LC_CTYPE", ""}};
        for (const auto& [name, value] : environment) {
            variables[name] = value;
        }
        for (const auto& [name, value] : variables) {
            arguments.insert(arguments.end(), {"-e", name + "=" + value});
        }
        // The exit status goes to a file by a rename, so that it is never read half written;
        // then the pane idles for longer than any test lasts.
        arguments.insert(arguments.end(), {"/bin/sh", "-c",
                                           "exit_file=$1; shift; \"$@\"; echo $? > \"$exit_file.part\" && "
                                           "mv \"$exit_file.part\" \"$exit_file\"; exec sleep 600",
                                           "sh", exit_file().string()});
        arguments.insert(arguments.end(), command.begin(), command.end());
        started_ = tmux(arguments);
    }

    // Ends the server; its socket goes with the folder, since a killed server leaves it behind.
    ~TmuxPane() { (void)tmux({"kill-server"}); }

    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // What tmux answered to starting the session: exit code 0 when the session runs.
    [[nodiscard]] const ProcessResult& started() const { return started_; }

    // Types the text as it stands, each character a key; false when tmux refused.
    bool type(const std::string& text) const {
        return tmux({"send-keys", "-t", session_name, "-l", text}).exit_code == 0;
    }

    // Sends the bytes as they are, whatever they mean in UTF-8 (a Latin-1 "\xe9"); false when tmux
    // refused.
    bool send_bytes(const std::string& bytes) const {
        std::vector<std::string> arguments{"send-keys", "-t", session_name, "-H"};
        for (const char byte : bytes) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(byte));
            arguments.emplace_back(hex);
        }
        return tmux(arguments).exit_code == 0;
    }

    // Presses one key by its tmux name (Enter, Left, C-c, M-x, F1); false when tmux refused.
    bool press(const std::string& key) const {
        return tmux({"send-keys", "-t", session_name, key}).exit_code == 0;
    }

    // The screen as text, a line a row, without colours.
    [[nodiscard]] std::string text(RowEnds ends = RowEnds::Trimmed) const { return capture({"-p"}, ends); }

    // The screen's rows from the top, without colours.
    [[nodiscard]] std::vector<std::string> rows(RowEnds ends = RowEnds::Trimmed) const {
        return lines_of(text(ends));
    }

    // The screen as text with its colours as SGR escapes. tmux writes a colour only where it
    // changes, so the colours in force carry over from the rows above.
    [[nodiscard]] std::string coloured_text(RowEnds ends = RowEnds::Trimmed) const {
        return capture({"-p", "-e"}, ends);
    }

    // A tmux format expanded for the pane ("#{pane_tty}"), without the line end; empty when
    // tmux did not answer.
    [[nodiscard]] std::string query(const std::string& format) const {
        std::string answer = tmux({"display-message", "-p", "-t", session_name, format}).output;
        while (!answer.empty() && answer.back() == '\n') {
            answer.pop_back();
        }
        return answer;
    }

    // Where the cursor stands and whether it shows; row and column -1 when tmux did not answer.
    [[nodiscard]] TmuxCursor cursor() const {
        std::stringstream answer(query("#{cursor_x} #{cursor_y} #{cursor_flag}"));
        TmuxCursor cursor;
        int flag = 0;
        if (answer >> cursor.column >> cursor.row >> flag) {
            cursor.visible = flag == 1;
        } else {
            cursor = TmuxCursor{};
        }
        return cursor;
    }

    // Gives the pane's window another size, as a terminal window resized by hand; false when
    // tmux refused.
    bool resize(TerminalSize size) const {
        return tmux({"resize-window", "-t", session_name, "-x", std::to_string(size.columns), "-y",
                     std::to_string(size.rows)})
                   .exit_code == 0;
    }

    // Appends every byte the command sends to the terminal from now on to the file, as tmux
    // receives it (escape sequences included); false when tmux refused.
    bool record_output(const std::filesystem::path& file) const {
        return tmux({"pipe-pane", "-o", "-t", session_name, "cat >> '" + file.string() + "'"}).exit_code == 0;
    }

    // The command's exit status once it has ended, nothing while it runs; -1 when the status
    // cannot be read.
    [[nodiscard]] std::optional<int> exit_status() const {
        std::error_code absent;
        if (!std::filesystem::exists(exit_file(), absent)) {
            return std::nullopt;
        }
        std::stringstream recorded(read_whole_file(exit_file()));
        int status = 0;
        return recorded >> status ? status : -1;
    }

    // Waits until the screen shows the text somewhere; false when it never does.
    bool wait_for_text(const std::string& wanted) const {
        return wait_until([&] { return text().find(wanted) != std::string::npos; });
    }

    // Waits until the command has ended; false when it never does.
    bool wait_for_exit() const {
        return wait_until([&] { return exit_status().has_value(); });
    }

private:
    static constexpr const char* session_name = "pane";

    [[nodiscard]] std::filesystem::path exit_file() const { return folder_.path() / "exit"; }

    [[nodiscard]] std::string capture(std::vector<std::string> arguments, RowEnds ends) const {
        arguments.insert(arguments.begin(), "capture-pane");
        if (ends == RowEnds::Kept) {
            arguments.push_back("-N");
        }
        arguments.insert(arguments.end(), {"-t", session_name});
        return tmux(arguments).output;
    }

    // Runs the tmux client on this server.
    [[nodiscard]] ProcessResult tmux(std::vector<std::string> arguments) const {
        static const std::string tmux_path = find_program("tmux");
        arguments.insert(arguments.begin(), {tmux_path, "-S", socket_});
        return run_process(arguments, {}, folder_.path());
    }

    TemporaryDirectory folder_;
    std::string socket_;
    ProcessResult started_;
};

}  // namespace test_support
