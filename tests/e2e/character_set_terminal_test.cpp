// The locale's character set on a real terminal: typed characters that code page 437 lacks take
// their closest form, and the code page's glyphs show in UTF-8, in plain ASCII under the C locale,
// and in Latin-1 under an ISO-8859-1 locale (generated for the test where the system can).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/pty.h"
#include "support/tmux.h"

namespace {

namespace fs = std::filesystem;
using test_support::lines_of;
using test_support::read_whole_file;
using test_support::RowEnds;

const std::string screen_driver = std::string(DRIVER_DIR) + "/screen_driver";
const std::string key_driver = std::string(DRIVER_DIR) + "/key_driver";

class CharacterSetTerminal : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v tmux > /dev/null"), 0) << "tmux is needed";
        ASSERT_TRUE(fs::exists(screen_driver)) << screen_driver;
    }

    // Runs the command in a pane of 80 x 25 with these locale variables once the file "go" is
    // there, so that the test can record the terminal's bytes from the first one on.
    void run(const std::vector<std::string>& program, const std::map<std::string, std::string>& locale) {
        std::vector<std::string> command{"/bin/sh", "-c", "while [ ! -e go ]; do sleep 0.01; done; exec \"$@\"",
                                         "sh"};
        command.insert(command.end(), program.begin(), program.end());
        pane.emplace(test_support::TerminalSize{80, 25}, command, scratch.path(), locale);
        ASSERT_EQ(pane->started().exit_code, 0) << pane->started().output;
        ASSERT_TRUE(pane->record_output(path("terminal")));
        test_support::write_whole_file(path("go"), "");
    }

    fs::path path(const std::string& name) const { return scratch.path() / name; }

    // The screen driver's arguments that poke every code into rows 2 to 9, 32 codes a row.
    static std::vector<std::string> every_code() {
        std::vector<std::string> arguments{screen_driver, "clear"};
        for (int code = 0; code < 256; ++code) {
            arguments.insert(arguments.end(), {"poke", std::to_string(code / 32 + 2),
                                               std::to_string(code % 32 + 1), std::to_string(code), "7"});
        }
        return arguments;
    }

    std::vector<std::string> rows_at_end() {
        EXPECT_TRUE(pane->wait_for_exit()) << pane->text();
        return lines_of(pane->text(RowEnds::Kept));
    }

    test_support::TemporaryDirectory scratch;
    std::optional<test_support::TmuxPane> pane;
};

TEST_F(CharacterSetTerminal, TypedDashQuotesAndEllipsisTakeTheirPlainForms) {
    run({FOSMIRTE_PATH}, {{"LANG", "C.UTF-8"}});
    ASSERT_TRUE(pane->wait_for_text("What is the message to display?")) << pane->text();
    pane->type("Back in 5 minutes \u2013 caf\u00e9 \u201cok\u201d\u2026");
    ASSERT_TRUE(pane->wait_for_text("Back in 5 minutes - caf\u00e9 \"ok\"...")) << pane->text();
}

TEST_F(CharacterSetTerminal, GlyphsShowInUtf8UnderAUtf8Locale) {
    run(every_code(), {{"LANG", "C.UTF-8"}});
    const auto rows = rows_at_end();
    ASSERT_GE(rows.size(), 10U);
    EXPECT_EQ(rows[1], " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼" + std::string(48, ' '));
    EXPECT_EQ(rows[7], "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀" + std::string(48, ' '));
}

TEST_F(CharacterSetTerminal, GlyphsShowAsPlainAsciiUnderTheCLocale) {
    run(every_code(), {{"LANG", "C"}});
    const auto rows = rows_at_end();
    const std::array<std::string, 8> glyphs{" oo******oo*****><|!PS-|^v><L-^v",
                                            " !\"#$%&'()*+,-./0123456789:;<=>?",
                                            "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_",
                                            "`abcdefghijklmnopqrstuvwxyz{|}~^",
                                            "CueaaaaceeeiiiAAEaAooouuyOUcLYPf",
                                            "aiounNao?--?"
                                            "?!<>###|++++++|+++++",
                                            "++++-++++++++=+++++++++++++#####",
                                            "asGpSsutFOOd8fen=+><()/~o..vn2# "};
    ASSERT_GE(rows.size(), 10U);
    for (std::size_t row = 0; row < glyphs.size(); ++row) {
        EXPECT_EQ(rows[row + 1], glyphs[row] + std::string(48, ' ')) << "codes from " << 32 * row;
    }
    // Nothing beyond ASCII went to the terminal.
    const std::string sent = read_whole_file(path("terminal"));
    for (const char byte : sent) {
        EXPECT_LT(static_cast<unsigned char>(byte), 0x80U);
    }
}

// A locale of the test's own (en_US.ISO-8859-1, say), compiled into its folder; the reason when
// the system cannot.
std::optional<std::string> locale_missing(const fs::path& folder, const std::string& language,
                                          const std::string& set) {
    if (!fs::exists("/usr/share/i18n/charmaps/" + set + ".gz") && !fs::exists("/usr/share/i18n/charmaps/" + set)) {
        return "the locale sources (Debian's locales package) are not installed";
    }
    const std::string name = language + "." + set;
    const auto made =
        test_support::run_process({"/usr/bin/localedef", "-i", language, "-f", set, (folder / name).string()}, {},
                                  folder);
    if (!fs::exists(folder / name)) {
        return "localedef could not make the locale " + name + ": " + made.output;
    }
    return std::nullopt;
}

std::optional<std::string> latin1_locale_missing(const fs::path& folder) {
    return locale_missing(folder, "en_US", "ISO-8859-1");
}

// The locale variables of that locale. The C library keeps the search path that LOCPATH names for
// the process's life, which the leak checker of a sanitizer build would report at the end onto
// the screen; it is told to pass over it.
std::map<std::string, std::string> own_locale(const fs::path& locales, const std::string& name) {
    test_support::write_whole_file(locales / "leaks.supp", "leak:__argz_add_sep\n");
    return {{"LOCPATH", locales.string()},
            {"LANG", name},
            {"LSAN_OPTIONS", "print_suppressions=0:suppressions=" + (locales / "leaks.supp").string()}};
}

std::map<std::string, std::string> latin1_locale(const fs::path& locales) {
    return own_locale(locales, "en_US.ISO-8859-1");
}

TEST_F(CharacterSetTerminal, GlyphsAndTypedBytesAreLatin1UnderALatin1Locale) {
    const fs::path locales = path("locales");
    fs::create_directory(locales);
    if (const auto missing = latin1_locale_missing(locales)) {
        GTEST_SKIP() << *missing;
    }
    const std::map<std::string, std::string> latin1 = latin1_locale(locales);
    // The entry, its output redirected, so that the typed text arrives in the code page's bytes.
    run({"/bin/sh", "-c", "exec \"$0\" entry > typed", key_driver}, latin1);
    // The prompt went to the file; the screen is drawn once the entry waits for its first key.
    ASSERT_TRUE(test_support::wait_until([&] {
        return fs::exists(path("typed")) && read_whole_file(path("typed")) == "Type:\r\n" &&
               !read_whole_file(path("terminal")).empty();
    })) << pane->text();
    ASSERT_TRUE(pane->send_bytes("caf\xe9 \xa3\r"));
    ASSERT_TRUE(pane->wait_for_exit()) << pane->text();
    EXPECT_EQ(read_whole_file(path("typed")), "Type:\r\ncaf\x82 \x9c\r\n[caf\x82 \x9c]\r\n");
}

TEST_F(CharacterSetTerminal, BoxDrawingStandsInAsAsciiUnderALatin1Locale) {
    const fs::path locales = path("locales");
    fs::create_directory(locales);
    if (const auto missing = latin1_locale_missing(locales)) {
        GTEST_SKIP() << *missing;
    }
    run({screen_driver, "clear", "poke", "2", "1",   "201", "7",    "poke", "2", "2",   "205",
         "7",           "poke",  "2",    "3", "187", "7",   "poke", "2",    "4", "130", "7"},
        latin1_locale(locales));
    const auto rows = rows_at_end();
    ASSERT_GE(rows.size(), 2U);
    // tmux shows no Latin-1 byte, so the é (E9h) leaves its cell empty; the stand-ins show, and
    // the é went out as its Latin-1 byte.
    EXPECT_EQ(rows[1].substr(0, 3), "+=+");
    EXPECT_NE(read_whole_file(path("terminal")).find("+=+\xe9"), std::string::npos);
}

// A typed é under each kind of locale, at the entry of the real blanker: where the locale's set
// has it, it is stored as code page 437's 82h; where the set cannot express the bytes typed (no
// locale at all, the C and POSIX locales, which are ASCII; a lone lead byte of EUC-JP) they are
// refused with the line editor's beep, never dropped without a sign.
struct TypedRow {
    const char* name;
    std::vector<std::string> locale;  // the variables to unset ("-u NAME") or set ("NAME=value")
    const char* own_locale;           // a locale the test compiles first ("language.SET"), or none
    std::string typed;
    bool stored;  // true: the message holds 82h; false: the bytes are refused with one beep
};

std::ostream& operator<<(std::ostream& out, const TypedRow& row) { return out << row.name; }

const std::vector<std::string> no_locale{"-u", "LANG", "-u", "LC_ALL", "-u", "LC_CTYPE"};

const TypedRow typed_rows[] = {
    {"NoLocaleUtf8", no_locale, nullptr, "\xc3\xa9", false},
    {"NoLocaleLatin1Byte", no_locale, nullptr, "\xe9", false},
    {"PosixUtf8", {"LC_ALL=POSIX"}, nullptr, "\xc3\xa9", false},
    {"PosixLatin1Byte", {"LC_ALL=POSIX"}, nullptr, "\xe9", false},
    {"CUtf8", {"LC_ALL=C"}, nullptr, "\xc3\xa9", false},
    {"CDotUtf8", {"LC_ALL=C.UTF-8"}, nullptr, "\xc3\xa9", true},
    {"Latin1", {}, "en_US.ISO-8859-1", "\xe9", true},
    {"EucJpLoneLeadByte", {}, "ja_JP.EUC-JP", "\xa6", false},
};

class TypedUnderLocale : public testing::TestWithParam<TypedRow> {
protected:
    test_support::TemporaryDirectory scratch_;
};

TEST_P(TypedUnderLocale, IsStoredOrRefusedWithABeep) {
    const TypedRow& row = GetParam();
    std::vector<std::string> command{"/usr/bin/env"};
    command.insert(command.end(), row.locale.begin(), row.locale.end());
    test_support::PtyOptions options;
    options.output_file = scratch_.path() / "out";
    if (row.own_locale != nullptr) {
        const std::string name = row.own_locale;
        const fs::path locales = scratch_.path() / "locales";
        fs::create_directory(locales);
        const std::size_t dot = name.find('.');
        if (const auto missing = locale_missing(locales, name.substr(0, dot), name.substr(dot + 1))) {
            GTEST_SKIP() << *missing;
        }
        command.insert(command.end(), {"-u", "LC_ALL", "-u", "LC_CTYPE"});
        for (const auto& [variable, value] : own_locale(locales, name)) {
            command.push_back(variable + "=" + value);
        }
    }
    command.emplace_back(FOSMIRTE_PATH);
    test_support::PtyProgram blanker(command, scratch_.path(), options);
    const auto printed = [&](const std::string& text) {
        return test_support::wait_until(
            [&] { return read_whole_file(options.output_file).find(text) != std::string::npos; });
    };
    ASSERT_TRUE(printed("What is the message to display?"));
    ASSERT_TRUE(blanker.type("a" + row.typed + "b\r"));
    ASSERT_TRUE(printed("Press 'Q' at any time"));
    const std::string out = read_whole_file(options.output_file);
    std::string text = out;
    std::erase(text, '\a');  // the beep goes out when the key is refused, the text at Enter
    EXPECT_THAT(text, testing::HasSubstr(row.stored ? "\r\na\x82"
                                                      "b\r\n"
                                                    : "\r\nab\r\n"));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), row.stored ? 0 : 1) << "beeps";
    ASSERT_TRUE(blanker.type("q"));
    EXPECT_EQ(blanker.wait_for_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(CharacterSetTerminal, TypedUnderLocale, testing::ValuesIn(typed_rows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
