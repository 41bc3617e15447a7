// The host's keyboard on a real terminal: the key driver runs in a tmux pane of 80 x 25 on a
// private tmux server, tmux types real key sequences at it, and the pane shows what arrived.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/tmux.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_whole_file;

const std::string driver_path = std::string(DRIVER_DIR) + "/key_driver";

class KeyboardTerminal : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v tmux > /dev/null"), 0) << "tmux is needed";
        ASSERT_TRUE(fs::exists(driver_path)) << driver_path;
    }

    // Runs the driver with these arguments in a pane of 80 x 25; its files go to the test's
    // directory.
    void run_driver(const std::vector<std::string>& arguments, const std::string& redirect = "") {
        std::vector<std::string> command{"/bin/sh", "-c", "exec \"$@\"" + redirect, "sh", driver_path};
        command.insert(command.end(), arguments.begin(), arguments.end());
        pane.emplace(test_support::TerminalSize{80, 25}, command, scratch.path(),
                     std::map<std::string, std::string>{{"LANG", "C.UTF-8"}});
    }

    fs::path path(const std::string& name) const { return scratch.path() / name; }

    // Waits until the pane's terminal reads keys raw: Ctrl+C no longer sends a signal. Before
    // that a Ctrl+C would end the pane's shell together with the driver.
    bool wait_for_raw_keys() const {
        const std::vector<std::string> command{test_support::find_program("stty"), "-a", "-F",
                                               pane->query("#{pane_tty}")};
        return test_support::wait_until([&] {
            return test_support::run_process(command, {}, scratch.path()).output.find("-isig") !=
                   std::string::npos;
        });
    }

    test_support::TemporaryDirectory scratch;
    std::optional<test_support::TmuxPane> pane;
};

struct TypedKey {
    std::string name;  // as tmux names it; a text typed literally when literal is set
    bool literal;
    std::string event;  // the driver's line: character and scan code in hex
};

TEST_F(KeyboardTerminal, RealKeySequencesArriveAsPcKeyEvents) {
    const std::vector<TypedKey> keys{
        {"Left", false, "key E0 4B"},   {"Right", false, "key E0 4D"}, {"Up", false, "key E0 48"},
        {"Down", false, "key E0 50"},   {"Home", false, "key E0 47"},  {"End", false, "key E0 4F"},
        {"C-Left", false, "key E0 73"}, {"F1", false, "key 00 3B"},    {"M-x", false, "key 00 2D"},
        {"Escape", false, "key 1B 01"}, {"\u00e9", true, "key 82 00"}, {"C-DC", false, "key 00 00"},
        {"C-c", false, "key 03 2E"},
    };
    run_driver({"keys", std::to_string(keys.size())});
    ASSERT_TRUE(pane->wait_for_text("ready")) << pane->text();
    // One key at a time, each after the one before has arrived: Esc followed at once by another
    // key would be Alt with that key, and a lone Esc must arrive by itself.
    for (const TypedKey& key : keys) {
        if (key.literal) {
            pane->type(key.name);
        } else {
            pane->press(key.name);
        }
        ASSERT_TRUE(pane->wait_for_text(key.event)) << key.name << "\n" << pane->text();
    }
    ASSERT_TRUE(pane->wait_for_exit());
    std::vector<std::string> lines = pane->rows();
    ASSERT_GE(lines.size(), keys.size() + 1);
    for (std::size_t index = 0; index < keys.size(); ++index) {
        EXPECT_EQ(lines[index + 1], keys[index].event) << keys[index].name;
    }
    EXPECT_EQ(pane->exit_status(), 0);
}

// What a terminal sends that is no key, typed through tmux between two keys: answers to queries,
// mouse reports, paste marks, a long control sequence. Only the two keys arrive.
TEST_F(KeyboardTerminal, AnswersAndReportsBetweenKeysAreNoKeys) {
    const std::vector<std::string> sequences{
        "\x1bP1$r2 q\x1b\\",
        "\x1b]11;rgb:0000/0000/0000\x07",
        "\x1b_Gi=1;OK\x1b\\",
        "\x1b[?1;2c",
        "\x1b[24;80R",
        "\x1b[M qq",
        "\x1b[<0;81;113M",
        "\x1b[200~\x1b[201~",
        "\x1b[" + std::string(2000, '9') + "~",
        "\x1b]2;" + std::string(2000, 'q') + "\x07",
    };
    run_driver({"keys", std::to_string(sequences.size() + 1)});
    ASSERT_TRUE(pane->wait_for_text("ready")) << pane->text();
    ASSERT_TRUE(pane->send_bytes("a"));
    for (const std::string& sequence : sequences) {
        ASSERT_TRUE(pane->send_bytes(sequence + "b"));
    }
    ASSERT_TRUE(pane->wait_for_exit()) << pane->text();
    const std::vector<std::string> lines = pane->rows();
    ASSERT_GE(lines.size(), sequences.size() + 2);
    EXPECT_EQ(lines[1], "key 61 1E");
    for (std::size_t index = 0; index < sequences.size(); ++index) {
        EXPECT_EQ(lines[index + 2], "key 62 30") << "after the sequence " << index;
    }
    EXPECT_EQ(pane->exit_status(), 0);
}

TEST_F(KeyboardTerminal, EntryTakesEditedUnicodeText) {
    run_driver({"entry"});
    ASSERT_TRUE(pane->wait_for_text("Type:")) << pane->text();
    pane->type("h\u00e9llo");
    pane->press("Home");
    pane->press("Delete");
    pane->press("End");
    pane->type("!");
    pane->press("Enter");
    ASSERT_TRUE(pane->wait_for_exit()) << pane->text();
    const std::vector<std::string> lines = pane->rows();
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(lines[1], "\u00e9llo!");
    EXPECT_EQ(lines[2], "[\u00e9llo!]");
    EXPECT_EQ(pane->exit_status(), 0);
}

TEST_F(KeyboardTerminal, CtrlCDuringEntryGivesBreakThenReturnPrompt) {
    run_driver({"entry"});
    ASSERT_TRUE(pane->wait_for_text("Type:")) << pane->text();
    pane->type("abc");
    pane->press("Home");
    pane->press("C-c");
    ASSERT_TRUE(pane->wait_for_text("Hit any key to return to system")) << pane->text();
    const std::vector<std::string> lines = pane->rows();
    ASSERT_GE(lines.size(), 3U);
    // "*Break*" stands where the text ends, the prompt on the next line.
    EXPECT_EQ(lines[1], "abc*Break*");
    EXPECT_EQ(lines[2], "Hit any key to return to system");
    pane->press("x");
    ASSERT_TRUE(pane->wait_for_exit()) << pane->text();
    EXPECT_EQ(pane->exit_status(), 0);
}

TEST_F(KeyboardTerminal, BreakWithOutputRedirectedHasNoReturnPrompt) {
    run_driver({"entry"}, " > output");
    // With standard output in a file the pane shows no text to wait for: the driver is ready
    // once the terminal reads keys raw.
    ASSERT_TRUE(wait_for_raw_keys());
    pane->type("ab");
    pane->press("C-c");
    ASSERT_TRUE(pane->wait_for_exit()) << pane->text();
    const std::string output = read_whole_file(path("output"));
    EXPECT_NE(output.find("*Break*"), std::string::npos) << output;
    EXPECT_EQ(output.find("Hit any key"), std::string::npos) << output;
    EXPECT_EQ(pane->exit_status(), 0);
}

}  // namespace
