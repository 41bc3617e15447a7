// The sequences a terminal sends that are no key, through the host key decoder: each dropped
// whole at any length and however a pause splits it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/keyboard/host_key_decoder.h"
#include "support/key_decoding.h"
#include "support/key_print.h"

namespace platform::host {
namespace {

struct SequenceRow {
    std::string name;
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, const SequenceRow& row) { return out << row.name; }

// What terminals send that is no key: answers to queries (which a program that asked and ended
// before reading them leaves behind), mouse reports, paste marks and focus events, and sequences of
// every form at lengths up to 10,000 bytes. Several hold a q, which must end nothing.
std::vector<SequenceRow> terminal_sequence_rows() {
    std::vector<SequenceRow> rows{
        {"CursorStyleAnswerOfDecrqss", "\x1bP1$r2 q\x1b\\"},
        {"GraphicRenditionAnswerOfDecrqss", "\x1bP1$r0m\x1b\\"},
        {"RefusedDecrqss", "\x1bP0$r\x1b\\"},
        {"TerminalCapabilityAnswer", "\x1bP1+r736D756C78=1B5B343A25703125647E\x1b\\"},
        {"TerminalVersionAnswer", "\x1bP>|xterm(390)\x1b\\"},
        {"TertiaryAttributesAnswer", "\x1bP!|00000000\x1b\\"},
        {"BackgroundColourAnswerEndedByBell", "\x1b]11;rgb:0000/0000/0000\x07"},
        {"BackgroundColourAnswerEndedBySt", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
        {"ForegroundColourAnswer", "\x1b]10;rgb:ffff/ffff/ffff\x07"},
        {"PaletteAnswer", "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\"},
        {"ClipboardAnswer", "\x1b]52;c;" + std::string(3000, 'q') + "\x07"},
        {"WindowTitleAnswerInUtf8", "\x1b]lcaf\xc3\xa9 q\x1b\\"},
        {"EmptyString", "\x1b]\x1b\\"},
        {"GraphicsAnswerAsApc", "\x1b_Gi=1;OK\x1b\\"},
        {"PrivacyMessage", "\x1b^quit\x1b\\"},
        {"StartOfString", "\x1bXquit\x07"},
        {"PrimaryAttributesAnswer", "\x1b[?1;2c"},
        {"SecondaryAttributesAnswer", "\x1b[>41;390;0c"},
        {"CursorPositionReport", "\x1b[24;80R"},
        {"ExtendedCursorPositionReport", "\x1b[?24;80;1R"},
        {"ModeReport", "\x1b[?2004;2$y"},
        {"WindowSizeReport", "\x1b[8;25;80t"},
        {"ModifyOtherKeysCtrlQ", "\x1b[27;5;113~"},
        {"PasteStart", "\x1b[200~"},
        {"PasteEnd", "\x1b[201~"},
        {"FocusIn", "\x1b[I"},
        {"FocusOut", "\x1b[O"},
        {"X10Press", "\x1b[M !!"},
        {"X10PressHoldingQ", "\x1b[M qq"},
        {"X10ReleaseAtColumn49", "\x1b[M#Q!"},
        {"X10LastColumn", "\x1b[M \xff\xff"},
        {"X10Utf8Coordinates", "\x1b[M \xc4\x80\xc3\xbf"},
        {"SgrPress", "\x1b[<0;81;113M"},
        {"SgrRelease", "\x1b[<0;81;113m"},
        {"UrxvtPress", "\x1b[32;49;1M"},
        {"SingleShiftBeyondTheModifiers", "\x1bO99P"},
    };
    for (const std::size_t length : {1, 2, 31, 32, 100, 255, 256, 257, 300, 2000, 10000}) {
        const std::string digits(length, '9');  // CSI 9~, 99~ ... name no key
        const std::string n = std::to_string(length);
        rows.push_back({"ControlOf" + n + "ParameterBytes", "\x1b[" + digits + "~"});
        rows.push_back({"PrivateControlOf" + n + "ParameterBytesEndingInQ", "\x1b[?" + digits + " q"});
        rows.push_back({"DeviceControlStringOf" + n + "Bytes", "\x1bP1$r" + std::string(length, 'q') + "\x1b\\"});
        rows.push_back({"OperatingSystemCommandOf" + n + "Bytes", "\x1b]2;" + std::string(length, 'q') + "\x07"});
    }
    return rows;
}

constexpr KeyPress key_a{'a', 0x1E};
constexpr KeyPress key_b{'b', 0x30};

class TerminalSequence : public testing::TestWithParam<SequenceRow> {};

TEST_P(TerminalSequence, IsDroppedWhole) {
    EXPECT_EQ(decode_all(KeyDecoder{}, "a" + GetParam().bytes + "b"), (std::vector<KeyPress>{key_a, key_b}));
}

// Once Esc, its introducer and one more byte have come, a pause of any length keeps the rest of the
// sequence its own.
TEST_P(TerminalSequence, SplitByAPauseAtAnyByteIsDroppedWhole) {
    const std::string& bytes = GetParam().bytes;
    for (std::size_t split = 3; split < bytes.size(); ++split) {
        const std::vector<std::string> pieces{"a" + bytes.substr(0, split), bytes.substr(split) + "b"};
        ASSERT_EQ(decode_pieces(KeyDecoder{}, pieces), (std::vector<KeyPress>{key_a, key_b}))
            << "split at " << split;
    }
}

TEST_P(TerminalSequence, EveryByteAPauseApartIsDroppedWhole) {
    const std::string& bytes = GetParam().bytes;
    std::vector<std::string> pieces{"a" + bytes.substr(0, 3)};
    for (std::size_t at = 3; at < bytes.size(); ++at) {
        pieces.emplace_back(1, bytes[at]);
    }
    pieces.emplace_back("b");
    EXPECT_EQ(decode_pieces(KeyDecoder{}, pieces), (std::vector<KeyPress>{key_a, key_b}));
}

// Memory stays bounded: a sequence longer than what is kept is dropped before its end has come,
// and its rest is dropped as it comes.
TEST_P(TerminalSequence, NeverWaitsWithMoreThanItKeeps) {
    const std::string& bytes = GetParam().bytes;
    const std::size_t arrived = std::min(bytes.size() - 1, 2 * longest_kept_sequence);
    const DecodedKey result = decode_key(KeyDecoder{}, bytes_of(bytes.substr(0, arrived)), MoreInput::may_follow);
    if (arrived < longest_kept_sequence) {
        EXPECT_EQ(result.outcome, DecodeOutcome::incomplete);
    } else {
        EXPECT_EQ(result.outcome, DecodeOutcome::dropped);
        EXPECT_LE(result.length, longest_kept_sequence);
        EXPECT_NE(result.rest.form, SequenceForm::none);
    }
}

INSTANTIATE_TEST_SUITE_P(KeyDecoder, TerminalSequence, testing::ValuesIn(terminal_sequence_rows()),
                         [](const auto& info) { return info.param.name; });

// Esc with its introducer alone is what Alt with that key sends: after the pause it is that key,
// and what comes later is typed.
TEST(KeyDecoder, IntroducerAloneBeforeAPauseIsAltWithItsKey) {
    EXPECT_EQ(decode_pieces(KeyDecoder{}, {"\x1bP", "q"}), (std::vector<KeyPress>{{0, 0x19}, {'q', 0x10}}));
    EXPECT_EQ(decode_pieces(KeyDecoder{}, {"\x1b", "[A"}),
              (std::vector<KeyPress>{{27, scan::escape}, {'[', 0x1A}, {'A', 0x1E}}));
}

// A key sequence cut by a pause cannot be told from an answer cut the same way: it is dropped
// whole, never typed as its letters.
TEST(KeyDecoder, KeySequenceCutByAPauseIsDroppedWhole) {
    EXPECT_EQ(decode_pieces(KeyDecoder{}, {"a\x1b[1;", "5Db"}), (std::vector<KeyPress>{key_a, key_b}));
}

// An Esc that ends a string and comes alone before a pause ends it there: a "\" after the pause
// is the rest of its end mark, any other key is typed.
TEST(KeyDecoder, EscEndingAStringBeforeAPauseEndsIt) {
    EXPECT_EQ(decode_pieces(KeyDecoder{}, {"\x1bP1$r0m\x1b", "\\b"}), std::vector<KeyPress>{key_b});
    EXPECT_EQ(decode_pieces(KeyDecoder{}, {"\x1bP1$r0m\x1b", "q"}), (std::vector<KeyPress>{{'q', 0x10}}));
}

// Once Esc [ M has come, the three bytes after it are the mouse report's, whatever they are.
TEST(KeyDecoder, X10ReportTakesItsThreeBytesWhateverComesBetween) {
    EXPECT_EQ(decode_pieces(KeyDecoder{}, {"a\x1b[M", "\x1b", "q", "\x03", "b"}),
              (std::vector<KeyPress>{key_a, key_b}));
}

}  // namespace
}  // namespace platform::host
