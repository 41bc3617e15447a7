// The host's keyboard on a real terminal: the key driver runs in a tmux pane of 80 x 25 on a
// private tmux server, tmux types real key sequences at it, and the pane shows what arrived.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string driver_path = std::string(DRIVER_DIR) + "/key_driver";

std::string quoted(const std::string& word) {
    std::string text = "'";
    for (const char character : word) {
        text += character == '\'' ? std::string("'\\''") : std::string(1, character);
    }
    return text + "'";
}

std::string output_of(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    std::array<char, 4096> buffer{};
    std::size_t count = 0;
    while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        output.append(buffer.data(), count);
    }
    pclose(pipe);
    return output;
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// One tmux server of its own with one pane running the driver; the server and its folder go
// when the test ends.
class TmuxPane {
public:
    TmuxPane() {
        std::string pattern = (fs::temp_directory_path() / "keyboard-e2e-XXXXXX").string();
        directory_ = mkdtemp(pattern.data());
        static int count = 0;
        socket_ = "keyboard-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++count);
        std::ofstream(directory_ / "tmux.conf") << "set -g default-terminal tmux-256color\n";
    }

    ~TmuxPane() {
        // The server leaves its socket behind when it is killed.
        std::string socket_path = output_of(tmux() + " display-message -p '#{socket_path}' 2>/dev/null");
        socket_path = socket_path.substr(0, socket_path.find('\n'));
        output_of(tmux() + " kill-server 2>/dev/null");
        std::error_code ignored;
        if (!socket_path.empty()) {
            fs::remove(socket_path, ignored);
        }
        fs::remove_all(directory_, ignored);
    }

    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // Runs the driver in the pane; its exit status goes to the file "status", then the pane
    // idles so that it can still be looked at.
    void run_driver(const std::string& arguments, const std::string& redirect = "") {
        const std::string script = "cd " + quoted(directory_.string()) + " && " +
                                   quoted(driver_path) + " " + arguments + redirect +
                                   "; echo $? > status; exec sleep 600";
        output_of("TERM=${TERM:-xterm} " + tmux() + " -f " +
                  quoted((directory_ / "tmux.conf").string()) +
                  " new-session -d -x 80 -y 25 -e LANG=C.UTF-8 " + quoted(script) + " 2>&1");
    }

    fs::path path(const std::string& name) const { return directory_ / name; }

    bool wait_for_file(const std::string& name) const {
        return wait_until([&] { return fs::exists(path(name)) && !file_text(path(name)).empty(); });
    }

    bool wait_for_text(const std::string& text) const {
        return wait_until([&] { return capture().find(text) != std::string::npos; });
    }

    std::string capture() const { return output_of(tmux() + " capture-pane -p -t 0"); }

    // Waits until the pane's terminal reads keys raw: Ctrl+C no longer sends a signal. Before
    // that a Ctrl+C would end the pane's shell together with the driver.
    bool wait_for_raw_keys() const {
        const std::string device = output_of(tmux() + " display-message -p -t 0 '#{pane_tty}'");
        const std::string command = "stty -a -F " + quoted(device.substr(0, device.find('\n')));
        return wait_until([&] { return output_of(command).find("-isig") != std::string::npos; });
    }

    // Types one key by its tmux name (Left, C-Left, M-x, F1) or, literally, a text.
    void send_key(const std::string& key) const { output_of(tmux() + " send-keys -t 0 " + quoted(key)); }
    void send_text(const std::string& text) const {
        output_of(tmux() + " send-keys -t 0 -l " + quoted(text));
    }

private:
    template <typename Condition>
    static bool wait_until(Condition condition) {
        // Long enough for a loaded machine; a condition that holds returns at once.
        for (int attempt = 0; attempt < 400; ++attempt) {
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return condition();
    }

    std::string tmux() const { return "tmux -L " + quoted(socket_); }

    fs::path directory_;
    std::string socket_;
};

class KeyboardTerminal : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v tmux > /dev/null"), 0) << "tmux is needed";
        ASSERT_TRUE(fs::exists(driver_path)) << driver_path;
    }

    TmuxPane pane;
};

struct TypedKey {
    std::string name;  // as tmux names it; a text typed literally when literal is set
    bool literal;
    std::string event;  // the driver's line: character and scan code in hex
};

TEST_F(KeyboardTerminal, RealKeySequencesArriveAsPcKeyEvents) {
    const std::vector<TypedKey> keys{
        {"Left", false, "key E0 4B"},  {"Right", false, "key E0 4D"},
        {"Up", false, "key E0 48"},    {"Down", false, "key E0 50"},
        {"Home", false, "key E0 47"},  {"End", false, "key E0 4F"},
        {"C-Left", false, "key E0 73"}, {"F1", false, "key 00 3B"},
        {"M-x", false, "key 00 2D"},   {"Escape", false, "key 1B 01"},
        {"\u00e9", true, "key 82 00"}, {"C-DC", false, "key 00 00"},
        {"C-c", false, "key 03 2E"},
    };
    pane.run_driver("keys " + std::to_string(keys.size()));
    ASSERT_TRUE(pane.wait_for_text("ready")) << pane.capture();
    // One key at a time, each after the one before has arrived: Esc followed at once by another
    // key would be Alt with that key, and a lone Esc must arrive by itself.
    for (const TypedKey& key : keys) {
        if (key.literal) {
            pane.send_text(key.name);
        } else {
            pane.send_key(key.name);
        }
        ASSERT_TRUE(pane.wait_for_text(key.event)) << key.name << "\n" << pane.capture();
    }
    ASSERT_TRUE(pane.wait_for_file("status"));
    std::vector<std::string> lines = lines_of(pane.capture());
    ASSERT_GE(lines.size(), keys.size() + 1);
    for (std::size_t index = 0; index < keys.size(); ++index) {
        EXPECT_EQ(lines[index + 1], keys[index].event) << keys[index].name;
    }
    EXPECT_EQ(file_text(pane.path("status")), "0\n");
}

TEST_F(KeyboardTerminal, EntryTakesEditedUnicodeText) {
    pane.run_driver("entry");
    ASSERT_TRUE(pane.wait_for_text("Type:")) << pane.capture();
    pane.send_text("h\u00e9llo");
    pane.send_key("Home");
    pane.send_key("Delete");
    pane.send_key("End");
    pane.send_text("!");
    pane.send_key("Enter");
    ASSERT_TRUE(pane.wait_for_file("status")) << pane.capture();
    const std::vector<std::string> lines = lines_of(pane.capture());
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(lines[1], "\u00e9llo!");
    EXPECT_EQ(lines[2], "[\u00e9llo!]");
    EXPECT_EQ(file_text(pane.path("status")), "0\n");
}

TEST_F(KeyboardTerminal, CtrlCDuringEntryGivesBreakThenReturnPrompt) {
    pane.run_driver("entry");
    ASSERT_TRUE(pane.wait_for_text("Type:")) << pane.capture();
    pane.send_text("abc");
    pane.send_key("Home");
    pane.send_key("C-c");
    ASSERT_TRUE(pane.wait_for_text("Hit any key to return to system")) << pane.capture();
    const std::vector<std::string> lines = lines_of(pane.capture());
    ASSERT_GE(lines.size(), 3U);
    // "*Break*" stands where the text ends, the prompt on the next line.
    EXPECT_EQ(lines[1], "abc*Break*");
    EXPECT_EQ(lines[2], "Hit any key to return to system");
    pane.send_key("x");
    ASSERT_TRUE(pane.wait_for_file("status")) << pane.capture();
    EXPECT_EQ(file_text(pane.path("status")), "0\n");
}

TEST_F(KeyboardTerminal, BreakWithOutputRedirectedHasNoReturnPrompt) {
    pane.run_driver("entry", " > output");
    // With standard output in a file the pane shows no text to wait for: the driver is ready
    // once the terminal reads keys raw.
    ASSERT_TRUE(pane.wait_for_raw_keys());
    pane.send_text("ab");
    pane.send_key("C-c");
    ASSERT_TRUE(pane.wait_for_file("status")) << pane.capture();
    const std::string output = file_text(pane.path("output"));
    EXPECT_NE(output.find("*Break*"), std::string::npos) << output;
    EXPECT_EQ(output.find("Hit any key"), std::string::npos) << output;
    EXPECT_EQ(file_text(pane.path("status")), "0\n");
}

}  // namespace
