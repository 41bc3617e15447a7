// Test helper that runs a real program on a pseudo-terminal of the test's own: any size a
// terminal can report (up to 65535 x 65535, beyond what tmux offers), bytes typed exactly as
// given (mouse reports, floods of keys), the terminal as the program's controlling terminal or
// as a terminal it merely holds, and the terminal's modes read back from the test's side.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/tmux.h"  // wait_until

namespace test_support {

// How the program meets the terminal.
enum class PtyRole {
    controlling,      // the session's controlling terminal
    not_controlling,  // a terminal in a session without a controlling terminal
    read_only,        // standard input opened for reading only, in a session without a
                      // controlling terminal, on a terminal its owner may only read, run as
                      // that owner (root) without the right to override file modes
};

// Drops the rights to override file modes (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) from this
// process and every program it starts, so that root meets a file's modes as its owner does. The
// user stays the same, so the program still reaches the build tree wherever it lies (a private
// 0700 folder included), which no other user could. False when the rights cannot be dropped.
inline bool drop_file_mode_override() {
    return prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
           prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0;
}

// Whether this process may start a program without the rights to override file modes: root
// with the right to change the set of rights its programs may have (CAP_SETPCAP).
inline bool can_drop_file_mode_override() {
    if (geteuid() != 0) {
        return false;
    }
    const pid_t child = fork();
    if (child == 0) {
        _exit(drop_file_mode_override() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct PtyOptions {
    int columns = 80;
    int rows = 25;
    PtyRole role = PtyRole::controlling;
    std::filesystem::path output_file;  // standard output when set; else the terminal
    std::map<std::string, std::string> environment{{"TERM", "xterm"}};
};

// The program on its pseudo-terminal. A thread reads what it sends the terminal all along, so
// that it never waits for the test; at most the last output_kept bytes are kept.
class PtyProgram {
public:
    static constexpr std::size_t output_kept = 16 * 1024 * 1024;

    PtyProgram(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
               const PtyOptions& options = {}) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            return;
        }
        const std::string slave_name = ptsname(master_);
        winsize size{};
        size.ws_col = static_cast<unsigned short>(options.columns);
        size.ws_row = static_cast<unsigned short>(options.rows);
        ioctl(master_, TIOCSWINSZ, &size);
        const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        if (slave < 0) {
            return;
        }
        tcgetattr(slave, &found_);
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            if (options.role == PtyRole::controlling) {
                ioctl(slave, TIOCSCTTY, 0);
            }
            if (options.output_file.empty()) {
                dup2(slave, STDOUT_FILENO);
            } else {
                const int out = open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                dup2(out, STDOUT_FILENO);
            }
            dup2(slave, STDERR_FILENO);
            if (options.role == PtyRole::read_only) {
                fchown(slave, 0, 0);
                fchmod(slave, 0400);
                const int input = open(slave_name.c_str(), O_RDONLY | O_NOCTTY);
                dup2(input, STDIN_FILENO);
                close(input);
                if (!drop_file_mode_override()) {
                    _exit(126);
                }
            } else {
                dup2(slave, STDIN_FILENO);
            }
            close(slave);
            exec_in(arguments, options.environment, directory);
        }
        close(slave);
        reader_ = std::thread([this] { read_output(); });
    }

    ~PtyProgram() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        stop_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
        if (master_ >= 0) {
            close(master_);
        }
    }

    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }

    // The terminal's modes as the program found them.
    [[nodiscard]] const termios& found_modes() const { return found_; }

    // The terminal's modes now.
    [[nodiscard]] termios modes() const {
        termios now{};
        tcgetattr(master_, &now);
        return now;
    }

    // Types the bytes as they stand; false when the terminal did not take them all in time.
    bool type(const std::string& bytes) const {
        std::size_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
            pollfd watched{master_, POLLOUT, 0};
            if (poll(&watched, 1, 100) <= 0) {
                continue;
            }
            const ssize_t written = write(master_, bytes.data() + done, bytes.size() - done);
            if (written > 0) {
                done += static_cast<std::size_t>(written);
            } else if (errno != EINTR && errno != EAGAIN) {
                return false;
            }
        }
        return done == bytes.size();
    }

    // Everything the program sent the terminal so far (the last output_kept bytes of it).
    [[nodiscard]] std::string output() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return output_;
    }

    // How many bytes the program sent the terminal in all.
    [[nodiscard]] std::size_t output_bytes() const { return output_total_.load(); }

    // Waits until the output from the byte at `from` on holds the text.
    bool wait_for_output(const std::string& wanted, std::size_t from = 0) const {
        return wait_until([&] {
            const std::string sent = output();
            return sent.find(wanted, std::min(from, sent.size())) != std::string::npos;
        });
    }

    // The exit status once the program has ended, waiting at most the patience; nothing when it
    // still runs, -1 when a signal ended it (signal() tells which).
    std::optional<int> wait_for_exit(std::chrono::milliseconds patience = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!status_) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Everything the program sent is read once the terminal's other side is closed.
        (void)wait_until([&] { return drained_.load(); }, std::chrono::milliseconds(2));
        return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
    }

    [[nodiscard]] int signal() const { return status_ && WIFSIGNALED(*status_) ? WTERMSIG(*status_) : 0; }

    // The program's resident memory in KiB, from /proc; -1 when it cannot be read.
    [[nodiscard]] long resident_kib() const {
        const std::string status = read_whole_file("/proc/" + std::to_string(pid_) + "/status");
        const std::size_t at = status.find("VmRSS:");
        return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
    }

private:
    void read_output() {
        char buffer[65536];
        while (!stop_) {
            pollfd watched{master_, POLLIN, 0};
            if (poll(&watched, 1, 20) <= 0) {
                continue;
            }
            const ssize_t got = read(master_, buffer, sizeof buffer);
            if (got <= 0) {
                // The slave side is closed once the program and its children are gone.
                drained_ = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            output_.append(buffer, static_cast<std::size_t>(got));
            output_total_ += static_cast<std::size_t>(got);
            if (output_.size() > output_kept) {
                output_.erase(0, output_.size() - output_kept);
            }
        }
    }

    int master_ = -1;
    pid_t pid_ = -1;
    termios found_{};
    std::optional<int> status_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> drained_{false};
    mutable std::mutex mutex_;
    std::string output_;
    std::atomic<std::size_t> output_total_{0};
};

// Whether two sets of terminal modes agree in everything a program may change.
inline bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

}  // namespace test_support
