// Outside text shown on a terminal and put into a pasted command: every hostile byte is escaped
// visibly and tells its bytes apart, and every shell word gives back exactly its bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/shared/outside_text.h"
#include "support/process.h"

namespace {

using platform::Quoting;
using platform::shown_on_terminal;
using platform::TerminalText;

// A text from outside and the exact form in which a terminal of the given kind must show it.
struct ShownRow {
    const char* name;
    std::string text;
    // Decides whether valid UTF-8 letters may stay as they are: "caf\xc3\xa9" keeps its last
    // letter on a UTF-8 terminal, but shows it as \303\251 on an ASCII one.
    TerminalText terminal;
    std::string shown;
};

// GoogleTest's printing hook: a failure names the row and does not send its control bytes to the
// terminal.
void PrintTo(const ShownRow& row, std::ostream* out) { *out << row.name; }

// Printable runs stand in single quotes and escaped bytes in $'...', as short escapes or three
// octal digits: 0x9b is 155, which is octal 233. Plain paths get no quotes. Valid UTF-8 is escaped
// too where it steers the display, as the direction override does.
const ShownRow shown_rows[] = {
    {"PlainPath", "/srv/d/BATCH/A.BAT", TerminalText::utf8, "/srv/d/BATCH/A.BAT"},
    {"DosPathKeepsBackslashes", "D:\\BATCH\\CLOCK$.BAT", TerminalText::utf8, "D:\\BATCH\\CLOCK$.BAT"},
    {"Blank", "a b", TerminalText::utf8, "'a b'"},
    {"Empty", "", TerminalText::utf8, "''"},
    {"SingleQuote", "it's", TerminalText::utf8, "'it'\\''s'"},
    {"TitleSequence", "w\x1b]2;PWNED\a", TerminalText::utf8, "'w'$'\\033'']2;PWNED'$'\\a'"},
    {"ClearScreen", "\x1b[2J", TerminalText::utf8, "$'\\033''[2J'"},
    {"LineFeedForgesNoLine", "x\nquarneld: convert", TerminalText::utf8, "'x'$'\\n''quarneld: convert'"},
    {"EveryC0Byte", std::string("\x01\x02\t\x0b\x0c\r\x1f", 7), TerminalText::utf8,
     "$'\\001\\002\\t\\v\\f\\r\\037'"},
    {"Delete", "a\x7f", TerminalText::utf8, "'a'$'\\177'"},
    {"RawC1",
     "a\x9b"
     "2J",
     TerminalText::utf8, "'a'$'\\233''2J'"},
    {"Utf8C1",
     "a\xc2\x9b"
     "2J",
     TerminalText::utf8, "'a'$'\\302\\233''2J'"},
    {"InvalidUtf8", "a\xff\xfe", TerminalText::utf8, "'a'$'\\377\\376'"},
    {"OverlongSlash", "\xc0\xaf", TerminalText::utf8, "$'\\300\\257'"},
    {"CutSequence", "caf\xc3", TerminalText::utf8, "'caf'$'\\303'"},
    {"Surrogate", "\xed\xa0\x80", TerminalText::utf8, "$'\\355\\240\\200'"},
    {"DirectionOverride", "txt\xe2\x80\xaegpj.exe", TerminalText::utf8, "'txt'$'\\342\\200\\256''gpj.exe'"},
    {"LineSeparator",
     "a\xe2\x80\xa8"
     "b",
     TerminalText::utf8, "'a'$'\\342\\200\\250''b'"},
    {"LettersOfUtf8Show", "caf\xc3\xa9 \xe2\x95\x90", TerminalText::utf8, "'caf\xc3\xa9 \xe2\x95\x90'"},
    {"NoUtf8OnAnAsciiTerminal", "caf\xc3\xa9", TerminalText::ascii, "'caf'$'\\303\\251'"},
    {"LongTextIsCut", std::string(300, 'x'), TerminalText::utf8, "'" + std::string(200, 'x') + "'..."},
};

class ShownOnTerminal : public testing::TestWithParam<ShownRow> {};

// Checks the exact form first, then its bytes, then that a shell can turn it back into the text.
TEST_P(ShownOnTerminal, EscapesWhatWouldDriveTheTerminal) {
    const ShownRow& row = GetParam();
    const std::string shown = shown_on_terminal(row.text, row.terminal);
    EXPECT_EQ(shown, row.shown);
    for (const char c : shown) {
        // Plain char may be signed, so without the cast a UTF-8 byte such as 0xc3 would be
        // negative and fail the test against 0x20.
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << "a control byte is shown raw";
    }
    // The shell takes the quoted form back to the text (a text that was cut aside).
    if (!shown.ends_with("...") && shown != row.text) {
        // Bash is needed because $'...' is not understood by every sh. Texts shown unchanged are
        // left out: the shell would take the bare backslashes of the D:\BATCH row as escapes.
        const test_support::ProcessResult back =
            test_support::run_process({"/bin/bash", "-c", "printf %s " + shown}, {}, ".");
        EXPECT_EQ(back.output, row.text);
    }
}

INSTANTIATE_TEST_SUITE_P(OutsideText, ShownOnTerminal, testing::ValuesIn(shown_rows),
                         [](const testing::TestParamInfo<ShownRow>& info) { return info.param.name; });

TEST(ShownOnTerminal, AlwaysQuotedWhenAsked) {
    // Quotes appear here although the text has no character that calls for escaping.
    EXPECT_EQ(shown_on_terminal("-x", TerminalText::utf8, Quoting::always), "'-x'");
}

// A text and the shell word that must stand for it in a pasted command.
struct WordRow {
    const char* name;
    std::string text;
    std::string word;  // in a UTF-8 terminal
};

void PrintTo(const WordRow& row, std::ostream* out) { *out << row.name; }

// Words take one of three shapes: bare, in single quotes, or "$(printf '...')" when a byte needs
// escaping. In the last, % and backslash are doubled because printf reads them itself, and the
// outer double quotes keep the result one word.
const WordRow word_rows[] = {
    {"Plain", "/srv/d/BATFILES", "/srv/d/BATFILES"},
    {"Blank", "/a b/BATFILES", "'/a b/BATFILES'"},
    {"Quote", "it's", "'it'\\''s'"},
    {"CommandSubstitution", "$(touch pwned)", "'$(touch pwned)'"},
    {"Backticks", "`touch pwned`", "'`touch pwned`'"},
    {"Tab", "a\tb", "\"$(printf 'a\\tb')\""},
    {"LineFeed", "a\nb", "\"$(printf 'a\\nb')\""},
    {"NotUtf8", "a\xff", "\"$(printf 'a\\377')\""},
    {"PrintfSpecials", "%s\\\x1b", "\"$(printf '%%s\\\\\\033')\""},
    {"QuoteAmongEscapes", "'\nx", "\"$(printf ''\\''\\nx')\""},
    {"Utf8Letters", "caf\xc3\xa9", "'caf\xc3\xa9'"},
};

class ShellWord : public testing::TestWithParam<WordRow> {};

// The word is shown as it is (no control byte) and the POSIX shell gives back the very bytes.
TEST_P(ShellWord, GivesBackExactlyTheText) {
    const WordRow& row = GetParam();
    // Only the UTF-8 form is compared letter by letter; the ASCII form is judged below by its
    // bytes and its result.
    const std::optional<std::string> word = platform::shell_word(row.text, TerminalText::utf8);
    ASSERT_TRUE(word);
    EXPECT_EQ(*word, row.word);
    for (const TerminalText terminal : {TerminalText::utf8, TerminalText::ascii}) {
        const std::optional<std::string> each = platform::shell_word(row.text, terminal);
        ASSERT_TRUE(each);
        for (const char c : *each) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7f && (byte < 0x80 || terminal == TerminalText::utf8))
                << "the word holds a byte the terminal cannot show: " << *each;
        }
        // The word goes in unquoted, as if pasted. If it split at a blank, printf would join the
        // pieces without it and the output would differ. The final dot marks where the text ends.
        const test_support::ProcessResult back =
            test_support::run_process({"/bin/sh", "-c", "printf %s " + *each + "; printf ."}, {}, ".");
        EXPECT_EQ(back.output, row.text + ".");
    }
}

INSTANTIATE_TEST_SUITE_P(OutsideText, ShellWord, testing::ValuesIn(word_rows),
                         [](const testing::TestParamInfo<WordRow>& info) { return info.param.name; });

// Command substitution strips trailing line feeds, so the printf form cannot give "a\n" back, and
// an empty result is expected in place of a word that loses a byte.
TEST(ShellWord, NoWordForATextThatEndsInALineFeed) {
    EXPECT_FALSE(platform::shell_word("a\n", TerminalText::utf8));
}

// A leading hyphen would make a command read the path as an option. Putting ./ in front names the
// same relative path, while an absolute path already starts with a slash and stays unchanged.
TEST(ShellOperand, APathThatLooksLikeAnOptionGetsADotSlash) {
    EXPECT_EQ(platform::shell_operand("-ew/BATFILES", TerminalText::utf8), "./-ew/BATFILES");
    EXPECT_EQ(platform::shell_operand("--/BATFILES", TerminalText::utf8), "./--/BATFILES");
    EXPECT_EQ(platform::shell_operand("/-ew/BATFILES", TerminalText::utf8), "/-ew/BATFILES");
}

}  // namespace
