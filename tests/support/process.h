// Test helpers that run a real program as a child process and collect what it printed.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

struct ProcessResult {
    int exit_code = -1;  // the exit status, or -1 when the program did not exit normally
    int signal = 0;      // the signal that ended it, if one did
    std::string output;  // everything written to standard output
    std::string errors;  // everything written to standard error
};

// In a child process: enters the directory, adds the variables to the environment and runs the
// program in place of the child; exits with 127 when it cannot.
[[noreturn]] inline void exec_in(const std::vector<std::string>& arguments,
                                 const std::map<std::string, std::string>& environment,
                                 const std::filesystem::path& directory) {
    if (chdir(directory.c_str()) != 0) {
        _exit(127);
    }
    for (const auto& [name, value] : environment) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Runs the program with standard input from /dev/null, standard output into a pipe and standard
// error into a file of its own, in the given working directory, with these variables added to
// the environment.
inline ProcessResult run_process(const std::vector<std::string>& arguments,
                                 const std::map<std::string, std::string>& environment,
                                 const std::filesystem::path& directory) {
    // A program that cannot start ends the test at once with what is missing.
    if (arguments.empty() ||
        (arguments.front().starts_with('/') && access(arguments.front().c_str(), X_OK) != 0)) {
        throw std::runtime_error("cannot start " +
                                 (arguments.empty() ? std::string("no command") : arguments.front()) +
                                 ": no such program (is it built?)");
    }
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return {};
    }
    std::string error_name = (std::filesystem::temp_directory_path() / "dosprog-errors-XXXXXX").string();
    const int error_file = mkstemp(error_name.data());
    if (error_file >= 0) {
        unlink(error_name.c_str());
    }
    const pid_t child = fork();
    if (child == 0) {
        if (error_file >= 0) {
            dup2(error_file, STDERR_FILENO);
            close(error_file);
        }
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        const int null_input = open("/dev/null", O_RDONLY);
        dup2(null_input, STDIN_FILENO);
        exec_in(arguments, environment, directory);
    }
    close(pipe_ends[1]);
    ProcessResult result;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
        if (got > 0) {
            result.output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    if (error_file >= 0) {
        for (off_t offset = 0;;) {
            const ssize_t got = pread(error_file, buffer, sizeof buffer, offset);
            if (got <= 0) {
                break;
            }
            result.errors.append(buffer, static_cast<std::size_t>(got));
            offset += got;
        }
        close(error_file);
    }
    return result;
}

// A fresh temporary directory, removed with everything in it at the end of the test.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dosprog-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_whole_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace test_support
