// The terminal's character set: the glyphs of code page 437 in each set, and the set the locale
// names, settled once.
#include "platform/host/host_machine_run.h"
#include "platform/host/terminal/host_character_set.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/host/terminal/host_terminal_renderer.h"

namespace platform::host {
namespace {

struct GlyphRow {
    const char* name;
    const char* set;
    std::uint8_t code;
    // Encoded in the set itself: for code 0x82 the e acute is the two bytes C3 A9 in UTF-8 but the
    // single byte E9 in ISO-8859-1.
    std::string bytes;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the row as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const GlyphRow& row) { return out << row.name; }

// Rows come in two kinds: the set can encode the glyph and yields its own bytes, or it cannot and
// an ASCII character takes its place.
const GlyphRow glyph_rows[] = {
    {"Utf8EAcute", "UTF-8", 0x82, "\u00e9"},
    {"Utf8DoubleCorner", "UTF-8", 0xC9, "\u2554"},
    {"Utf8Smiley", "UTF-8", 0x01, "\u263a"},
    {"Latin1EAcute", "ISO-8859-1", 0x82, "\xe9"},
    {"Latin1Pound", "ISO-8859-1", 0x9C, "\xa3"},
    {"Latin1NoBreakSpace", "ISO-8859-1", 0xFF, "\xa0"},
    {"Latin1DoubleCornerStandsInAsPlus", "ISO-8859-1", 0xC9, "+"},
    {"Latin1ShadeStandsInAsHash", "ISO-8859-1", 0xB1, "#"},
    {"Latin1SmileyStandsInAsO", "ISO-8859-1", 0x01, "o"},
    {"AsciiEAcuteStandsInAsE", "ANSI_X3.4-1968", 0x82, "e"},
    {"AsciiHorizontalLineStandsInAsDash", "ANSI_X3.4-1968", 0xC4, "-"},
    {"AsciiDoubleLineStandsInAsEquals", "ANSI_X3.4-1968", 0xCD, "="},
    {"AsciiLetterIsItself", "ANSI_X3.4-1968", 'A', "A"},
    {"AsciiCodeZeroIsABlank", "ANSI_X3.4-1968", 0x00, " "},
    {"EucJpBoxDrawingOfTwoBytesStandsIn", "EUC-JP", 0xC4, "-"},
};

class GlyphInSet : public testing::TestWithParam<GlyphRow> {};

TEST_P(GlyphInSet, ShowsTheCodePagesGlyph) {
    const GlyphRow& row = GetParam();
    const auto set = make_character_set(row.set);
    // ASSERT rather than EXPECT, since the lines below dereference the optional.
    ASSERT_TRUE(set.has_value()) << row.set;
    EXPECT_EQ(set->glyphs[row.code], row.bytes);
    // Looking the glyph up through a pointer to the set must agree with reading the table
    // directly.
    EXPECT_EQ(glyph_bytes_in(&*set, row.code), row.bytes);
}

INSTANTIATE_TEST_SUITE_P(CharacterSet, GlyphInSet, testing::ValuesIn(glyph_rows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CharacterSet, EveryGlyphTakesOneByteOutsideUtf8) {
    for (const char* name : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "KOI8-R", "EUC-JP"}) {
        const auto set = make_character_set(name);
        ASSERT_TRUE(set.has_value()) << name;
        // An int counter, because a std::uint8_t would wrap from 255 to 0 and the loop would never
        // end.
        for (int code = 0; code < 256; ++code) {
            EXPECT_EQ(set->glyphs[code].size(), 1U) << name << " " << code;
        }
    }
}

TEST(CharacterSet, EveryStandInIsPrintableAscii) {
    for (int code = 0; code < 256; ++code) {
        const char stand_in = ascii_stand_in(static_cast<std::uint8_t>(code));
        // Together the two bounds allow 32 to 126, which keeps out control bytes and DEL.
        EXPECT_GE(stand_in, ' ') << code;
        EXPECT_LT(stand_in, 127) << code;
    }
}

TEST(CharacterSet, UnknownSetIsRefused) { EXPECT_FALSE(make_character_set("NO-SUCH-SET-42").has_value()); }

// Sets a locale variable for one test and puts back what was there.
class LocaleVariables : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = std::getenv(name);
            // Copied into a string before unsetenv, which may invalidate the pointer from getenv.
            // The empty optional marks a variable that was not set, as distinct from one set to an
            // empty string.
            saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name);
        }
        // Forgets a set that an earlier test settled, so the test's first question reads the
        // variables anew.
        reset_host_machine();
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        // Runs after the variables are back, so a set settled from this test's locale does not
        // leak into later tests.
        reset_host_machine();
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

struct LocaleRow {
    const char* name;
    const char* lang;
    const char* set;  // the set the locale names
};

std::ostream& operator<<(std::ostream& out, const LocaleRow& row) { return out << row.name; }

// Takes WithParamInterface rather than TestWithParam, which would bring in testing::Test a second
// time beside the one from LocaleVariables.
class TerminalSetOfLocale : public LocaleVariables, public testing::WithParamInterface<LocaleRow> {};

// The settled set answers as a set made afresh from the locale would, also after the locale
// changed and the set was forgotten.
TEST_P(TerminalSetOfLocale, IsTheSetTheLocaleNames) {
    const LocaleRow& row = GetParam();
    // LANG counts only while LC_ALL and LC_CTYPE are unset, as SetUp leaves them.
    setenv("LANG", row.lang, 1);
    EXPECT_EQ(locale_character_set_name(), row.set);
    const auto settled = terminal_character_set();
    const auto fresh = make_character_set(row.set);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(settled->name, fresh->name);
    EXPECT_EQ(settled->utf8, fresh->utf8);
    EXPECT_EQ(settled->glyphs, fresh->glyphs);
    EXPECT_EQ(terminal_character_set(), settled);
}

INSTANTIATE_TEST_SUITE_P(CharacterSet, TerminalSetOfLocale,
                         testing::Values(LocaleRow{"CUtf8", "C.UTF-8", "UTF-8"},
                                         LocaleRow{"PlainC", "C", "ANSI_X3.4-1968"},
                                         // A locale the system lacks still tells its set by its name.
                                         LocaleRow{"MissingLatin1Locale", "xx_XX.ISO-8859-1", "ISO-8859-1"},
                                         LocaleRow{"MissingUtf8Locale", "xx_XX.UTF-8", "UTF-8"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocaleVariables, ForgottenSetIsAskedAgain) {
    setenv("LANG", "C", 1);
    EXPECT_FALSE(terminal_character_set()->utf8);
    setenv("LANG", "C.UTF-8", 1);
    EXPECT_FALSE(terminal_character_set()->utf8);  // settled once
    // Without this the answer would stay that of the C locale, as the check above has just shown.
    reset_host_machine();
    EXPECT_TRUE(terminal_character_set()->utf8);
}

}  // namespace
}  // namespace platform::host
