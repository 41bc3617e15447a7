/*
 * Feeds raw terminal bytes to the key decoder and checks which PC key presses, as a character and
 * a scan code, come out and how many bytes they use. Tables of rows drive the parameterised tests,
 * and a few single tests build a special decoder. Single steps go through decode_key, whose
 * MoreInput argument tells it to wait for more bytes or settle now, while decode_all turns a whole
 * run into a list of keys. A plain KeyDecoder{} knows xterm forms and UTF-8; terminfo strings and
 * other character sets come in through make_key_decoder and the characters member.
 */
#include "platform/host/keyboard/host_key_decoder.h"
#include "platform/host/terminal/host_terminal_terminfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/key_decoding.h"
#include "support/key_print.h"

namespace platform::host {
namespace {

// Expected character of the cursor block keys, alone or with Ctrl. Function keys and Alt
// combinations have character 0 instead, so a row tells Left from Alt+Left by the character as
// well as by the scan code.
constexpr std::uint8_t grey = grey_key_character;

// One complete sequence and the single key it must give. Modifiers follow xterm's numbering, 1
// plus 1 for Shift, 2 for Alt and 4 for Ctrl: in "\x1b[1;6P" the 6 is 1+1+4, Ctrl+Shift, and the
// row expects plain Ctrl+F1 for it.
struct KeyRow {
    const char* name;
    // A std::string, since Ctrl+2 sends a zero byte that would end a C string. Where a hex digit
    // follows \x1b, the rows split the literal: "\x1ba" would be read as one overlong escape, not
    // as Esc and the letter a.
    std::string bytes;
    KeyPress key;
};

// Lets GoogleTest print a failing parameter by its row name; without it the control bytes of the
// sequence would end up in the test output.
std::ostream& operator<<(std::ostream& out, const KeyRow& row) { return out << row.name; }

// Sequences of xterm-like terminals, understood without any terminfo string: each is one
// complete key, decoded at once without waiting for more bytes.
const KeyRow xterm_rows[] = {
    {"Up", "\x1b[A", {grey, scan::up}},
    {"UpApplicationMode", "\x1bOA", {grey, scan::up}},
    {"Down", "\x1b[B", {grey, scan::down}},
    {"Right", "\x1b[C", {grey, scan::right}},
    {"Left", "\x1b[D", {grey, scan::left}},
    {"LeftApplicationMode", "\x1bOD", {grey, scan::left}},
    {"Home", "\x1b[H", {grey, scan::home}},
    {"HomeVt220", "\x1b[1~", {grey, scan::home}},
    {"HomeRxvt", "\x1b[7~", {grey, scan::home}},
    {"End", "\x1b[F", {grey, scan::end}},
    {"EndVt220", "\x1b[4~", {grey, scan::end}},
    {"PageUp", "\x1b[5~", {grey, scan::page_up}},
    {"PageDown", "\x1b[6~", {grey, scan::page_down}},
    {"Insert", "\x1b[2~", {grey, scan::insert}},
    {"Delete", "\x1b[3~", {grey, scan::del}},
    {"F1", "\x1bOP", {0, scan::f1}},
    {"F4", "\x1bOS", {0, 0x3E}},
    {"F1Vt220", "\x1b[11~", {0, scan::f1}},
    {"F1LinuxConsole", "\x1b[[A", {0, scan::f1}},
    {"F5", "\x1b[15~", {0, 0x3F}},
    {"F6", "\x1b[17~", {0, 0x40}},
    {"F10", "\x1b[21~", {0, scan::f10}},
    {"F11", "\x1b[23~", {0, scan::f11}},
    {"F12", "\x1b[24~", {0, scan::f12}},
    {"ShiftF1", "\x1b[1;2P", {0, scan::shift_f1}},
    {"ShiftF1OldForm", "\x1bO2P", {0, scan::shift_f1}},
    {"ShiftF10", "\x1b[21;2~", {0, 0x5D}},
    {"CtrlF1", "\x1b[1;5P", {0, scan::ctrl_f1}},
    {"CtrlF10", "\x1b[21;5~", {0, 0x67}},
    {"CtrlShiftF1IsCtrlF1", "\x1b[1;6P", {0, scan::ctrl_f1}},
    {"AltF1", "\x1b[1;3P", {0, scan::alt_f1}},
    {"AltF10", "\x1b[21;3~", {0, scan::alt_f10}},
    {"ShiftF11", "\x1b[23;2~", {0, scan::shift_f11}},
    {"ShiftF12", "\x1b[24;2~", {0, scan::shift_f12}},
    {"CtrlF11", "\x1b[23;5~", {0, scan::ctrl_f11}},
    {"CtrlF12", "\x1b[24;5~", {0, scan::ctrl_f12}},
    {"AltF11", "\x1b[23;3~", {0, scan::alt_f11}},
    {"AltF12", "\x1b[24;3~", {0, scan::alt_f12}},
    {"CtrlLeft", "\x1b[1;5D", {grey, scan::ctrl_left}},
    {"CtrlRight", "\x1b[1;5C", {grey, scan::ctrl_right}},
    {"CtrlHome", "\x1b[1;5H", {grey, scan::ctrl_home}},
    {"CtrlEnd", "\x1b[1;5F", {grey, scan::ctrl_end}},
    {"CtrlPageUp", "\x1b[5;5~", {grey, scan::ctrl_page_up}},
    {"CtrlPageDown", "\x1b[6;5~", {grey, scan::ctrl_page_down}},
    {"ShiftLeftIsLeft", "\x1b[1;2D", {grey, scan::left}},
    {"AltLeft", "\x1b[1;3D", {0, scan::alt_left}},
    {"ShiftTab", "\x1b[Z", {0, scan::tab}},
    {"CtrlDeleteIsBreak", "\x1b[3;5~", break_key},
    {"KeypadEnter", "\x1bOM", {13, keypad_scan}},
    {"KeypadSlash", "\x1bOo", {'/', keypad_scan}},
    {"AltX", "\x1bx", {0, 0x2D}},
    {"AltShiftQ", "\x1bQ", {0, 0x10}},
    {"AltA",
     "\x1b"
     "a",
     {0, 0x1E}},
    {"AltZ", "\x1bz", {0, 0x2C}},
    {"Alt1",
     "\x1b"
     "1",
     {0, scan::alt_1}},
    {"Alt9",
     "\x1b"
     "9",
     {0, 0x80}},
    {"Alt0",
     "\x1b"
     "0",
     {0, scan::alt_0}},
    {"AltMinus", "\x1b-", {0, scan::alt_minus}},
    {"AltEquals", "\x1b=", {0, scan::alt_equals}},
    {"CtrlC", "\x03", {3, 0x2E}},
    {"CtrlT", "\x14", {20, 0x14}},
    {"CtrlJ", "\n", {10, 0x24}},
    {"CtrlBackslash", "\x1c", {28, 0x2B}},
    {"CtrlRightBracket", "\x1d", {29, 0x1B}},
    {"CtrlCaret", "\x1e", {30, 0x07}},
    {"CtrlUnderscore", "\x1f", {31, 0x0C}},
    {"CtrlTwo", std::string(1, '\0'), {0, scan::ctrl_2}},
    {"Enter", "\r", {13, scan::enter}},
    {"BackspaceAsDel", "\x7f", {8, scan::backspace}},
    {"BackspaceAsCtrlH", "\b", {8, scan::backspace}},
    {"Tab", "\t", {9, scan::tab}},
    {"SmallQ", "q", {'q', 0x10}},
    {"CapitalQ", "Q", {'Q', 0x10}},
    {"Space", " ", {' ', scan::space}},
    {"Tilde", "~", {'~', 0x29}},
    {"EAcute", "\u00e9", {0x82, 0}},
    {"CCedilla", "\u00c7", {0x80, 0}},
    {"Pound", "\u00a3", {0x9C, 0}},
    {"FullBlock", "\u2588", {0xDB, 0}},
    {"SharpS", "\u00df", {0xE1, 0}},
    {"GreekBetaForSharpS", "\u03b2", {0xE1, 0}},
    {"NoBreakSpace", "\u00a0", {0xFF, 0}},
    {"House", "\u2302", {0x7F, 0}},
    {"SnowmanLackedByTheCodePage", "\u2603", refused_character_key},
    {"EnDashAsHyphen", "\u2013", {'-', 0x0C}},
    {"EmDashAsHyphen", "\u2014", {'-', 0x0C}},
    {"MinusSignAsHyphen", "\u2212", {'-', 0x0C}},
    {"LeftSingleQuoteAsApostrophe", "\u2018", {'\'', 0x28}},
    {"RightSingleQuoteAsApostrophe", "\u2019", {'\'', 0x28}},
    {"LeftDoubleQuoteAsStraight", "\u201c", {'"', 0x28}},
    {"LowDoubleQuoteAsStraight", "\u201e", {'"', 0x28}},
    {"BulletAsBulletOperator", "\u2022", {0xF9, 0}},
    {"EmojiLackedByTheCodePage", "\U0001F600", refused_character_key},
    {"GlyphOfCarriageReturnIsNoEnter", "\u266a", refused_character_key},
};

// Carries no state: it only ties the KeyRow parameter to the tests below, and each of them makes
// its own decoder.
class XtermSequence : public testing::TestWithParam<KeyRow> {};

// Asks for the key while more input may still come, the stricter case: a decoder that held back a
// finished sequence would report incomplete here. For example "\x1b[1;5D" must give Ctrl+Left with
// a length of 6 straight away.
TEST_P(XtermSequence, DecodesAtOnceToThePcKey) {
    const KeyRow& row = GetParam();
    const DecodedKey result = decode_key(KeyDecoder{}, bytes_of(row.bytes), MoreInput::may_follow);
    // Stops the test here on a wait or a drop, since the key fields mean something only for the
    // key outcome.
    ASSERT_EQ(result.outcome, DecodeOutcome::key);
    // The caller moves on by this length, so it has to cover the whole sequence; a shorter one
    // would leave the tail to be read as typed characters. The four UTF-8 bytes of U+1F600 make
    // one refused key of length 4.
    EXPECT_EQ(result.length, row.bytes.size());
    // Character and scan code are compared one by one, so a failure shows which half of the key is
    // wrong.
    EXPECT_EQ(result.key.character, row.key.character);
    EXPECT_EQ(result.key.scan, row.key.scan);
}

// The row name becomes part of the test name. GoogleTest takes letters, digits and underscores
// there and needs each name to be unique within the table, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(KeyDecoder, XtermSequence, testing::ValuesIn(xterm_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// A sequence that could still grow, with what it must turn into once nothing more arrives. "\x1b["
// may begin a cursor key or be Alt+[, and only the lack of further bytes settles it.
struct PartialRow {
    const char* name;
    std::string bytes;
    // Outcome expected with MoreInput::none: key when the bytes make sense as typed, dropped when
    // they can only be the start of a longer sequence, such as "\x1b[1;5".
    DecodeOutcome when_timed_out;
    // Bytes used up after the timeout. In these rows it is the full length of the input, so
    // nothing of a cut sequence is left behind to appear as text.
    std::size_t length;
    // Looked at only when the outcome is key; the dropped rows leave it empty.
    KeyPress key;
};

std::ostream& operator<<(std::ostream& out, const PartialRow& row) { return out << row.name; }

// Beginnings of sequences: they wait for more bytes, and once the escape timeout has passed
// they are taken as what was typed.
const PartialRow partial_rows[] = {
    {"LoneEscIsTheEscKey", "\x1b", DecodeOutcome::key, 1, {27, scan::escape}},
    {"EscBracketIsAltBracket", "\x1b[", DecodeOutcome::key, 2, {0, 0x1A}},
    {"EscOIsAltO", "\x1bO", DecodeOutcome::key, 2, {0, 0x18}},
    {"CutOffCsiIsDropped", "\x1b[1;5", DecodeOutcome::dropped, 5, {}},
    {"CutOffLinuxFunctionKeyIsDropped", "\x1b[[", DecodeOutcome::dropped, 3, {}},
    {"EscPIsAltP", "\x1bP", DecodeOutcome::key, 2, {0, 0x19}},
    {"EscXIsAltX", "\x1bX", DecodeOutcome::key, 2, {0, 0x2D}},
    {"EscRightBracketIsAltRightBracket", "\x1b]", DecodeOutcome::key, 2, {0, 0x1B}},
    {"CutOffUtf8IsRefused", "\xc3", DecodeOutcome::key, 1, refused_character_key},
    {"CutOffThreeByteUtf8IsRefusedOnce", "\xe2\x82", DecodeOutcome::key, 2, refused_character_key},
};

class PartialSequence : public testing::TestWithParam<PartialRow> {};

// Decodes the same bytes twice with a fresh decoder and changes only the MoreInput argument. No
// clock runs here: MoreInput::none stands for the escape timeout having passed.
TEST_P(PartialSequence, WaitsThenTakesWhatWasTyped) {
    const PartialRow& row = GetParam();
    EXPECT_EQ(decode_key(KeyDecoder{}, bytes_of(row.bytes), MoreInput::may_follow).outcome,
              DecodeOutcome::incomplete);
    // For the two bytes "\xe2\x82" this must give one refused key of length 2, not one refusal for
    // each byte.
    const DecodedKey result = decode_key(KeyDecoder{}, bytes_of(row.bytes), MoreInput::none);
    EXPECT_EQ(result.outcome, row.when_timed_out);
    EXPECT_EQ(result.length, row.length);
    // A dropped sequence has no key to compare, so only its outcome and length count.
    if (row.when_timed_out == DecodeOutcome::key) {
        EXPECT_EQ(result.key, row.key);
    }
}

INSTANTIATE_TEST_SUITE_P(KeyDecoder, PartialSequence, testing::ValuesIn(partial_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// A run of bytes holding several keys, or keys mixed with sequences that give none.
struct StreamRow {
    const char* name;
    std::string bytes;
    // The full expected list in typing order. Dropped sequences leave no entry, while a character
    // the decoder refuses does leave refused_character_key.
    std::vector<KeyPress> keys;
};

std::ostream& operator<<(std::ostream& out, const StreamRow& row) { return out << row.name; }

// Runs of bytes as a read can bring them: unknown sequences go whole, and whatever follows them
// is still decoded.
const StreamRow stream_rows[] = {
    {"EscEscIsTwoEscKeys", "\x1b\x1b", {{27, scan::escape}, {27, scan::escape}}},
    {"EscBeforeCtrlCKeepsBoth", "\x1b\x03", {{27, scan::escape}, {3, 0x2E}}},
    {"BracketedPasteMarksAreDropped", "\x1b[200~ab\x1b[201~", {{'a', 0x1E}, {'b', 0x30}}},
    {"FocusReportIsDropped", "\x1b[Ix", {{'x', 0x2D}}},
    {"PrivateReplyIsDropped", "\x1b[?1;2cq", {{'q', 0x10}}},
    {"MouseReportIsDropped", "\x1b[<0;1;1Mq", {{'q', 0x10}}},
    {"UnknownTildeKeyIsDropped", "\x1b[99~q", {{'q', 0x10}}},
    {"StrayContinuationByteIsRefused", "\x80q", {refused_character_key, {'q', 0x10}}},
    {"StrayContinuationBytesAreRefusedOnce", "\x80\xbf\x80q", {refused_character_key, {'q', 0x10}}},
    {"BrokenUtf8KeepsTheNextByte", "\xc3(", {refused_character_key, {'(', 0x0A}}},
    {"Utf8SurrogateIsRefusedOnce", "\xed\xa0\x80q", {refused_character_key, {'q', 0x10}}},
    {"OverlongUtf8IsRefusedOnce", "\xc0\xafq", {refused_character_key, {'q', 0x10}}},
    {"EscBeforeArrowIsTheEscKey", "\x1b\x1b[A", {{27, scan::escape}, {grey, scan::up}}},
    {"AltPBeforeArrow", "\x1bP\x1b[A", {{0, 0x19}, {grey, scan::up}}},
    {"AltPBeforeCtrlC", "\x1bP\x03", {{0, 0x19}, {3, 0x2E}}},
    {"CursorPositionReportIsNoF3", "\x1b[12;40Rq", {{'q', 0x10}}},
    {"ModifiedF3StaysAKey", "\x1b[1;5R", {{0, 0x60}}},
    {"StringCutByAnArrowKeepsTheArrow", "\x1b]11;rgb:0\x1b[Aq", {{grey, scan::up}, {'q', 0x10}}},
    {"StringCutByCtrlCKeepsCtrlC", "\x1bP1$r0\x03q", {{3, 0x2E}, {'q', 0x10}}},
    {"CanEndsAString", "\x1b]11;rgb\x18q", {{'q', 0x10}}},
    {"EnterEndsAStringAndActs", "\x1bPab\r", {{13, scan::enter}}},
    {"TypedWordAfterArrow", "\x1b[Dab", {{grey, scan::left}, {'a', 0x1E}, {'b', 0x30}}},
    {"EllipsisAsThreeFullStops", "a\u2026b", {{'a', 0x1E}, {'.', 0x34}, {'.', 0x34}, {'.', 0x34}, {'b', 0x30}}},
    {"EuroAsItsLetters", "\u20ac", {{'E', 0x12}, {'U', 0x16}, {'R', 0x13}}},
    {"DashBetweenWords",
     "5 \u2013 caf\u00e9",
     {{'5', 0x06},
      {' ', scan::space},
      {'-', 0x0C},
      {' ', scan::space},
      {'c', 0x2E},
      {'a', 0x1E},
      {'f', 0x21},
      {0x82, 0}}},
};

class ByteStream : public testing::TestWithParam<StreamRow> {};

// Compares whole lists, so a lost, extra or misplaced key fails alike. In "\x1b]11;rgb:0\x1b[Aq"
// the second Esc cuts the unfinished string short but is itself kept as the start of the arrow,
// which gives Up and then q. The CAN byte 0x18 also ends a string, yet gives no key of its own.
TEST_P(ByteStream, GivesItsKeysInOrder) {
    const StreamRow& row = GetParam();
    EXPECT_EQ(decode_all(KeyDecoder{}, row.bytes), row.keys);
}

INSTANTIATE_TEST_SUITE_P(KeyDecoder, ByteStream, testing::ValuesIn(stream_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// Input typed in a named character set, with the keys expected from the PC code page.
struct SetRow {
    const char* name;
    // Name handed to make_character_set, spelled as a locale would report it, for example
    // ANSI_X3.4-1968 for ASCII.
    const char* set;
    // Raw bytes of that set, not UTF-8. The same bytes can mean different things: "\xc3\xa2" is
    // one character in UTF-8 but two in ISO-8859-1, so that row expects two keys.
    std::string bytes;
    std::vector<KeyPress> keys;
};

std::ostream& operator<<(std::ostream& out, const SetRow& row) { return out << row.name; }

// Typed bytes of a locale whose set is not UTF-8 are read in that set.
const SetRow set_rows[] = {
    {"Latin1EAcute", "ISO-8859-1", "caf\xe9", {{'c', 0x2E}, {'a', 0x1E}, {'f', 0x21}, {0x82, 0}}},
    {"Latin1PoundAndSharpS", "ISO-8859-1", "\xa3\xdf", {{0x9C, 0}, {0xE1, 0}}},
    {"Latin1SoftHyphenAsHyphen", "ISO-8859-1", "\xad", {{'-', 0x0C}}},
    {"Latin1ControlByteIsRefused", "ISO-8859-1", "\x96", {refused_character_key}},
    {"Latin1ThornIsRefused", "ISO-8859-1", "\xfeq", {refused_character_key, {'q', 0x10}}},
    {"Utf8BytesAreLatin1Letters", "ISO-8859-1", "\xc3\xa2", {refused_character_key, {0x9B, 0}}},
    {"Windows1252DashAsHyphen", "CP1252", "\x96\x85", {{'-', 0x0C}, {'.', 0x34}, {'.', 0x34}, {'.', 0x34}}},
    {"AsciiRefusesBytesBeyondIt", "ANSI_X3.4-1968", "\xe9q", {refused_character_key, {'q', 0x10}}},
    {"AsciiRefusesAUtf8CharacterOnce", "ANSI_X3.4-1968", "\xc3\xa9q", {refused_character_key, {'q', 0x10}}},
    {"EucJpLoneLeadByteIsRefused", "EUC-JP", "\xa6x", {refused_character_key, {'x', 0x2D}}},
    {"EucJpTwoByteCharacter", "EUC-JP", "\xa6\xc1x", {{0xE0, 0}, {'x', 0x2D}}},
};

class TypedInSet : public testing::TestWithParam<SetRow> {};

// Goes through the same decoding as the UTF-8 rows, with only the character set of the decoder
// replaced.
TEST_P(TypedInSet, GivesTheCodePagesKeys) {
    const SetRow& row = GetParam();
    const auto set = make_character_set(row.set);
    // Has to stop the test, because the set is dereferenced just below; the message names the set
    // that could not be made.
    ASSERT_TRUE(set.has_value()) << row.set;
    KeyDecoder decoder;
    // The decoder holds the set through a shared pointer to const, so copies of the decoder can
    // share one table and none of them can change it.
    decoder.characters = std::make_shared<const CharacterSet>(*set);
    // For EUC-JP, "\xa6\xc1x" must give two keys: the first two bytes join into one character,
    // 0xE0 in the code page, and x follows. With the second byte missing, "\xa6x" gives a refusal
    // and still keeps the x.
    EXPECT_EQ(decode_all(decoder, row.bytes), row.keys);
}

INSTANTIATE_TEST_SUITE_P(KeyDecoder, TypedInSet, testing::ValuesIn(set_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// The waiting rule for cut UTF-8 also holds for a multibyte set: a lone lead byte is incomplete
// while more may follow, and becomes one refused key of length 1 when nothing does.
TEST(KeyDecoder, ABegunCharacterOfAnotherSetWaitsForItsNextByte) {
    KeyDecoder decoder;
    decoder.characters = std::make_shared<const CharacterSet>(*make_character_set("EUC-JP"));
    EXPECT_EQ(decode_key(decoder, bytes_of("\xa6"), MoreInput::may_follow).outcome, DecodeOutcome::incomplete);
    const DecodedKey cut = decode_key(decoder, bytes_of("\xa6"), MoreInput::none);
    EXPECT_EQ(cut.outcome, DecodeOutcome::key);
    EXPECT_EQ(cut.key, refused_character_key);
    EXPECT_EQ(cut.length, 1U);
}

// One whole mouse report, which must never reach the program as keys.
struct MouseRow {
    const char* name;
    // Exactly the bytes of the report, with nothing after them, since the tests compare the
    // dropped length with its size. In "\x1b[M Q!" the blank is button value 0 (32-32), Q is
    // column 49 (81-32) and ! is row 1 (33-32).
    std::string report;
};

std::ostream& operator<<(std::ostream& out, const MouseRow& row) { return out << row.name; }

// Mouse reports of a terminal left in a mouse mode: X10 (Esc [ M and three bytes, each 32 plus
// the value; the coordinates as UTF-8 in mode 1005), SGR (Esc [ <) and urxvt (decimal, final M).
const MouseRow mouse_rows[] = {
    {"X10PressAtColumn49", "\x1b[M Q!"},
    {"X10ReleaseHoldingQ", "\x1b[M#qq"},
    {"X10WheelUp", "\x1b[M`!!"},
    {"X10ColumnPast95", "\x1b[M \xc1!"},
    {"X10LastColumn", "\x1b[M \xff\xff"},
    {"X10Utf8Coordinates", "\x1b[M \xc4\x80\xc3\xbf"},
    {"SgrPress", "\x1b[<0;49;1M"},
    {"SgrRelease", "\x1b[<0;81;113m"},
    {"SgrWheelWithModifiers", "\x1b[<84;1000;2000M"},
    {"UrxvtPress", "\x1b[32;49;1M"},
    {"UrxvtFarColumn", "\x1b[35;65535;65535M"},
};

class MouseReport : public testing::TestWithParam<MouseRow> {};

// Checks the report once at the start of the input and once between two typed letters, so that
// neither the key before it nor the one after it is swallowed.
TEST_P(MouseReport, IsDroppedWholeAndTheNextKeyStays) {
    const std::string& report = GetParam().report;
    // The added q shows whether the decoder stops in time. For "\x1b[M#qq" the input holds three
    // of them: two are coordinates, and the length must be 6 so that the third stays a key.
    const DecodedKey result = decode_key(KeyDecoder{}, bytes_of(report + "q"), MoreInput::may_follow);
    EXPECT_EQ(result.outcome, DecodeOutcome::dropped);
    EXPECT_EQ(result.length, report.size());
    EXPECT_EQ(decode_all(KeyDecoder{}, "a" + report + "b"), (std::vector<KeyPress>{{'a', 0x1E}, {'b', 0x30}}));
}

// Cuts the report at every length from 3 bytes up to one short of the whole. Each part has to
// wait, and on the timeout go as a whole, or its coordinates would show up as typed characters.
TEST_P(MouseReport, CutShortWaitsThenIsDroppedWhole) {
    const std::string& report = GetParam().report;
    // Starts at 3 because shorter beginnings are keys after a timeout: "\x1b" is Esc and "\x1b["
    // is Alt+[, as the partial rows expect.
    for (std::size_t length = 3; length < report.size(); ++length) {
        const std::string part = report.substr(0, length);
        EXPECT_EQ(decode_key(KeyDecoder{}, bytes_of(part), MoreInput::may_follow).outcome,
                  DecodeOutcome::incomplete)
            << length << " bytes";
        const DecodedKey timed_out = decode_key(KeyDecoder{}, bytes_of(part), MoreInput::none);
        EXPECT_EQ(timed_out.outcome, DecodeOutcome::dropped) << length << " bytes";
        // Cut to "\x1b[M Q", the report must be dropped with length 5; a length of 3 would leave a
        // blank and a Q to be typed.
        EXPECT_EQ(timed_out.length, length) << length << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(KeyDecoder, MouseReport, testing::ValuesIn(mouse_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// A terminal whose own key string is Esc [ M (F1 of some consoles) keeps its key.
TEST(KeyDecoder, TerminalKeyStringBeatsTheX10MouseReport) {
    // make_key_decoder asks for strings by terminfo name, and this lookup answers for kf1 alone;
    // nullopt means the terminal has no such key string.
    const KeyDecoder decoder = make_key_decoder([](std::string_view name) -> std::optional<std::string> {
        return name == "kf1" ? std::optional<std::string>{"\x1b[M"} : std::nullopt;
    });
    // The same bytes are dropped as a mouse report by a plain decoder. Here the first three match
    // F1, and the remaining blank, Q and ! are ordinary keys, four in all.
    EXPECT_EQ(decode_all(decoder, "\x1b[M Q!"),
              (std::vector<KeyPress>{{0, scan::f1}, {' ', scan::space}, {'Q', 0x10}, {'!', 0x02}}));
}

// A terminal whose key strings are not xterm's: its terminfo strings decide.
TEST(KeyDecoder, TerminfoStringsOfAnotherTerminalDecide) {
    // The comparator std::less<> lets find take the string_view directly, without building a
    // std::string for each lookup. The entry mixes forms unlike xterm's, such as "\x1b[3^", with
    // the one-byte kcub1 that must not take over Backspace.
    const std::map<std::string, std::string, std::less<>> entry{
        {"kLFT5", "\x1bOd"}, {"kDC5", "\x1b[3^"},  {"kf1", "\x1b[[A"},
        {"kcub1", "\b"},     {"kHOM5", "\x1b[7^"}, {"kf25", "\x1b[13^"},
    };
    const KeyDecoder decoder = make_key_decoder([&](std::string_view name) {
        const auto found = entry.find(name);
        // An unknown name gives nullopt, a known one a copy of its string, so the map itself is
        // never altered or handed out.
        return found == entry.end() ? std::nullopt : std::optional(found->second);
    });
    EXPECT_EQ(decode_all(decoder, "\x1bOd"), (std::vector<KeyPress>{{grey, scan::ctrl_left}}));
    EXPECT_EQ(decode_all(decoder, "\x1b[3^"), (std::vector<KeyPress>{break_key}));
    EXPECT_EQ(decode_all(decoder, "\x1b[7^"), (std::vector<KeyPress>{{grey, scan::ctrl_home}}));
    // kf25 is the first of the Ctrl function keys, so its string gives Ctrl+F1 and not some 25th
    // key.
    EXPECT_EQ(decode_all(decoder, "\x1b[13^"), (std::vector<KeyPress>{{0, scan::ctrl_f1}}));
    // A one-byte string keeps its PC meaning: Ctrl+H stays Backspace.
    EXPECT_EQ(decode_all(decoder, "\b"), (std::vector<KeyPress>{{8, scan::backspace}}));
    // The beginning of one of the terminal's strings waits for the rest.
    EXPECT_EQ(decode_key(decoder, bytes_of("\x1b[3"), MoreInput::may_follow).outcome, DecodeOutcome::incomplete);
}

// Pairs a terminfo capability with its PC key. Function keys run in blocks of twelve: kf13 to kf24
// are Shift, kf25 to kf36 Ctrl and kf49 to kf60 Alt. So kf22 is Shift+F10 (22-12), and kf58 is
// Alt+F10 (58-48).
struct CapabilityRow {
    const char* name;
    KeyPress key;
};

// What each terminfo key name stands for on the PC.
const CapabilityRow capability_rows[] = {
    {"kcuu1", {grey, scan::up}},
    {"kcud1", {grey, scan::down}},
    {"kcub1", {grey, scan::left}},
    {"kcuf1", {grey, scan::right}},
    {"khome", {grey, scan::home}},
    {"kend", {grey, scan::end}},
    {"kpp", {grey, scan::page_up}},
    {"knp", {grey, scan::page_down}},
    {"kich1", {grey, scan::insert}},
    {"kdch1", {grey, scan::del}},
    {"kcbt", {0, scan::tab}},
    {"kf1", {0, scan::f1}},
    {"kf2", {0, 0x3C}},
    {"kf5", {0, 0x3F}},
    {"kf10", {0, scan::f10}},
    {"kf11", {0, scan::f11}},
    {"kf12", {0, scan::f12}},
    {"kf13", {0, scan::shift_f1}},
    {"kf22", {0, 0x5D}},
    {"kf24", {0, scan::shift_f12}},
    {"kf25", {0, scan::ctrl_f1}},
    {"kf36", {0, scan::ctrl_f12}},
    {"kf49", {0, scan::alt_f1}},
    {"kf58", {0, scan::alt_f10}},
    {"kf60", {0, scan::alt_f12}},
    {"kLFT5", {grey, scan::ctrl_left}},
    {"kRIT5", {grey, scan::ctrl_right}},
    {"kHOM5", {grey, scan::ctrl_home}},
    {"kEND5", {grey, scan::ctrl_end}},
    {"kPRV5", {grey, scan::ctrl_page_up}},
    {"kNXT5", {grey, scan::ctrl_page_down}},
    {"kDC5", break_key},
    {"kent", {13, keypad_scan}},
};

// A terminal whose terminfo entry is read from the machine the tests run on.
struct TerminalRow {
    const char* terminal;
    bool xterm_like;  // its key strings are xterm's forms, understood without terminfo
};

std::ostream& operator<<(std::ostream& out, const TerminalRow& row) { return out << row.terminal; }

// Runs the whole capability table against one terminal per test case.
class TerminfoEntry : public testing::TestWithParam<TerminalRow> {};

// The key strings of real terminfo entries each give the key that their name stands for.
TEST_P(TerminfoEntry, EveryKeyStringDecodesToItsKey) {
    const TerminalRow& terminal = GetParam();
    // As the keyboard makes its decoder: from the table read of the terminal's entry.
    const auto entry = read_terminfo_entry(terminal.terminal);
    // Without an entry the decoder stays empty as well; the lambda dereferences entry only on the
    // branch where it exists.
    const std::optional<KeyDecoder> decoder = entry ? std::optional(make_key_decoder([&](std::string_view name) {
        return terminfo_key_string(*entry, name);
    }))
                                                    : std::nullopt;
    // A machine that lacks this entry skips the case instead of failing it, since installed
    // terminfo entries differ between systems.
    if (!decoder) {
        GTEST_SKIP() << "no terminfo entry for " << terminal.terminal;
    }
    // Counts the capabilities really compared. Missing ones are passed over below, so without a
    // minimum at the end an almost empty table would pass.
    int checked = 0;
    for (const CapabilityRow& row : capability_rows) {
        // Searches the decoder's own strings, not the entry, so the test uses just those that
        // make_key_decoder kept.
        const auto string = std::find_if(decoder->strings.begin(), decoder->strings.end(),
                                         [&](const KeyString& s) { return s.capability == row.name; });
        if (string == decoder->strings.end()) {
            continue;
        }
        // Adds the capability name to any failure inside this turn of the loop; the byte strings
        // alone would be hard to tell apart.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decode_all(*decoder, string->bytes), std::vector<KeyPress>{row.key});
        // For these terminals the string is decoded again with no terminfo at all, which proves
        // that the built-in xterm forms cover it.
        if (terminal.xterm_like) {
            EXPECT_EQ(decode_all(KeyDecoder{}, string->bytes), std::vector<KeyPress>{row.key});
        }
        ++checked;
    }
    // Every entry has at least the cursor keys and F1 to F10.
    EXPECT_GE(checked, 14);
}

INSTANTIATE_TEST_SUITE_P(KeyDecoder, TerminfoEntry,
                         testing::Values(TerminalRow{"xterm-256color", true}, TerminalRow{"tmux-256color", true},
                                         TerminalRow{"screen", true}, TerminalRow{"linux", false},
                                         TerminalRow{"rxvt-unicode", false}, TerminalRow{"vt220", false}),
                         [](const auto& info) {
                             std::string name = info.param.terminal;
                             // Terminal names hold hyphens, which GoogleTest does not take in a
                             // test name: xterm-256color becomes xterm_256color.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace platform::host
