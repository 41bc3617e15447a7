/*
 * Tests the reading, writing and naming of text files against a simulated DOS machine, whose
 * record of calls shows which services were asked for, in what order and with what byte counts.
 * The fixture resets that machine before each test, holds the table of open files that the calls
 * share, and afterwards closes what is still open and checks that no handle remains. Reading is
 * checked by tables of rows, by a slow byte-at-a-time model compared step by step with the real
 * reader, and by bit masks for each way of finding low bytes. Failures are provoked either by
 * arranging files, locks and limits or by arming a fault on a chosen DOS service, and each must
 * end in one particular error number. A fault is armed after the reset and before the call that
 * should meet it.
 */
#include "splitter/text_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sim/files_control.h"
#include "platform/sim/machine.h"
#include "splitter/text_files_internal.h"
#include "support/expect_failure.h"
#include "support/row_name.h"

namespace {

namespace sim = platform::sim;
namespace failure = common::failure;
using splitter::TextFiles;
using testing::ElementsAre;
using testing::IsEmpty;

// Base of the parameterised suites as well, so their rows also start from a fresh machine and end
// with the handle check.
class TextFilesTest : public testing::Test {
protected:
    // The reset comes first because the directory and the handler are set up on the fresh machine.
    // D:\BATCH has to exist since an open for writing in a directory that does not exist ends with
    // path_not_found.
    void SetUp() override {
        sim::reset();
        sim::add_directory("D:\\BATCH");
        platform::install_critical_error_handler();
    }
    // Several tests end with files still open, some because a call failed on purpose, so the table
    // is closed before the handles are counted. A handle still listed after that belongs to no
    // entry of the table, for example one left behind by a failed open. The choice of low-byte
    // marking outlives a test, hence the reset here.
    void TearDown() override {
        splitter::reset_low_byte_marking();
        splitter::close_all_files(files);
        EXPECT_THAT(sim::open_program_handles(), IsEmpty()) << "a handle was left open";
    }

    // Every line of a file, read until file_at_end says nothing is left.
    std::vector<std::string> read_all_lines(const std::string& bytes) {
        // The same path and number 1 serve each call, so a test may call this repeatedly with
        // other bytes. That works because the file is closed at the end: opening number 1 while it
        // is in use fails with file_already_open.
        sim::add_file("C:\\IN.TXT", bytes);
        splitter::open_for_reading(files, "C:\\IN.TXT", 1);
        std::vector<std::string> lines;
        std::string line;
        // The end is asked for before each read, since reading with nothing left raises
        // input_past_end instead of giving an empty line. An empty file therefore yields an empty
        // vector, while a lone CR LF yields one empty line.
        while (!splitter::file_at_end(files, 1)) {
            line = splitter::read_file_line(files, 1);
            lines.push_back(line);
        }
        splitter::close_file(files, 1);
        return lines;
    }

    // Every line of the serial device, which hands out these bytes, read until file_at_end says
    // nothing is left.
    std::vector<std::string> read_device_lines(const std::string& bytes) {
        // The device must be made ready before it is used. Its input is then placed straight into
        // the device's state, and the name AUX, not a path to a disk file, leads the open to it.
        sim::set_device_readiness(platform::DosDevice::aux, sim::DeviceReadiness::ready);
        sim::device_state(platform::DosDevice::aux).input = bytes;
        splitter::open_for_reading(files, "AUX", 1);
        std::vector<std::string> lines;
        while (!splitter::file_at_end(files, 1)) {
            lines.emplace_back(splitter::read_file_line(files, 1));
        }
        splitter::close_file(files, 1);
        return lines;
    }

    // The byte counts of the write calls in the order they were made, for all files since the
    // reset. A count of 0 is the truncating write that cuts a disk file. A test that writes
    // several files has to compare only the part added since its own start.
    std::vector<std::size_t> write_counts() const {
        std::vector<std::size_t> counts;
        for (const sim::Call& call : sim::machine().calls) {
            if (call.service == "write") {
                counts.push_back(call.count);
            }
        }
        return counts;
    }

    // The open files by number. It is handed to each call, so the state of one number carries over
    // between the steps of a test.
    TextFiles files;
};

// One row of reading: the raw bytes of a file and the lines they must give. The name becomes part
// of the test's name, which GoogleTest limits to letters, digits and underscores.
struct ReadCase {
    std::string name;
    // May hold NUL bytes, so a row with one has to give the length: std::string("a\0b", 3) keeps
    // all three bytes, where the plain literal would stop after the a.
    std::string bytes;
    std::vector<std::string> lines;
};

// GoogleTest finds this by argument type when it prints a row. Reports then show the row's name
// and not its raw bytes, which may hold control characters.
void PrintTo(const ReadCase& row, std::ostream* out) { *out << row.name; }

class LineReading : public TextFilesTest, public testing::WithParamInterface<ReadCase> {};

// Gives a C string, so comparing two results with == compares addresses. The tests below turn one
// side into a std::string to compare the text.
const char* marking_name(splitter::LowByteMarking way) {
    switch (way) {
        case splitter::LowByteMarking::portable:
            return "portable";
        case splitter::LowByteMarking::sse2:
            return "SSE2";
        case splitter::LowByteMarking::avx2:
            return "AVX2";
    }
    // Reached only by a value outside the three enumerators. The switch has no default, which lets
    // a compiler warn when an enumerator is added without a name here.
    return "?";
}

// Each row is read with every way of marking the low bytes that this processor has.
TEST_P(LineReading, SplitsBytesIntoLines) {
    for (const splitter::LowByteMarking way : splitter::low_byte_markings_here()) {
        SCOPED_TRACE(marking_name(way));
        // The choice applies to later reads through any file table until it is changed or reset,
        // so it is made before the file is opened. The expectation below does not stop the test,
        // and the other ways are still tried after one has failed.
        splitter::use_low_byte_marking(way);
        EXPECT_EQ(read_all_lines(GetParam().bytes), GetParam().lines);
    }
}

// Lines read from a device, whose reads hand out one byte each, end where those of a
// disk file end: the one rule of line ends. Only the 1Ah differs, which a device hands out as
// an ordinary byte.
TEST_P(LineReading, EndsTheSameLinesOnADevice) {
    // On disk "a", 1Ah, "b" ends after the a, but a device would hand out all three bytes as one
    // line, so the expected lines of such a row do not apply here.
    if (GetParam().bytes.find('\x1A') != std::string::npos) {
        return;  // the rows of 1Ah are a device's own below
    }
    EXPECT_EQ(read_device_lines(GetParam().bytes), GetParam().lines);
}

TEST_F(TextFilesTest, DeviceHandsOutTheEofMarkAsAnOrdinaryByte) {
    // The literals are split after \x1A because a hex escape takes as many hex digits as follow,
    // and b is one. The input has two CR LF pairs, which gives three lines: the second is the 1Ah
    // alone and the last has no line end.
    EXPECT_THAT(read_device_lines("a\x1A"
                                  "b\r\n\x1A\r\nc"),
                ElementsAre("a\x1A"
                            "b",
                            "\x1A", "c"));
}

// Every way of marking the bytes at or below 1Ah gives the bits a byte-at-a-time look gives: for
// every byte value at every place of a block, and for blocks of random bytes crowded near 1Ah.
TEST(LowByteMarking, EveryWayGivesTheBitsOfEachByte) {
    const std::vector<splitter::LowByteMarking> ways = splitter::low_byte_markings_here();
    // Relies on the list being ordered with AVX2 last when the processor has it. Without it the
    // test still runs and passes on the other ways, and the message tells that less was covered.
    if (ways.back() != splitter::LowByteMarking::avx2) {
        std::printf("this processor has no AVX2: only the portable and SSE2 ways are tested\n");
    }
    std::vector<std::array<std::uint8_t, splitter::file_buffer_bytes>> blocks;
    // Block number value holds value + i at place i, wrapped to a byte. For a fixed place the 256
    // blocks thus run through all 256 byte values: the value 20 stands at place 5 in the block
    // that starts with 15.
    for (int value = 0; value < 256; ++value) {
        std::array<std::uint8_t, splitter::file_buffer_bytes> block{};
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<std::uint8_t>(value + i);
        }
        blocks.push_back(block);
    }
    // A fixed seed gives the same blocks on each run, so a failure can be repeated. The arithmetic
    // is unsigned and wraps at 32 bits by definition.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 64; ++round) {
        std::array<std::uint8_t, splitter::file_buffer_bytes> block{};
        for (std::uint8_t& byte : block) {
            seed = seed * 1664525U + 1013904223U;
            // Takes the top eight bits because the low bits of a generator that wraps at a power
            // of two repeat after short periods. Of the 20 possible values the 11 from 10h to 1Ah
            // must be marked and the 9 from 1Bh to 23h must not, so both outcomes are frequent.
            byte = static_cast<std::uint8_t>(0x10 + (seed >> 24) % 0x14);  // 10h to 23h
        }
        blocks.push_back(block);
    }
    for (const auto& block : blocks) {
        std::array<std::uint64_t, splitter::low_byte_block_words> expected{};
        for (std::size_t i = 0; i < block.size(); ++i) {
            // Byte i belongs to bit i % 64 of word i / 64: byte 70 is bit 6 of word 1. The cast
            // comes before the shift because a comparison result is promoted only to int, which
            // cannot be shifted by up to 63 places.
            expected[i / 64] |= static_cast<std::uint64_t>(block[i] <= 0x1A) << (i % 64);
        }
        for (const splitter::LowByteMarking way : ways) {
            std::array<std::uint64_t, splitter::low_byte_block_words> bits{};
            // Starts from a pattern that is neither all zeros nor all ones. A way that only added
            // bits to the old contents, or left a word unwritten, would then differ from the
            // expected mask.
            bits.fill(0xA5A5A5A5A5A5A5A5ULL);
            splitter::mark_block(way, block.data(), bits.data());
            // Stops at the first difference so that one wrong way does not print hundreds of
            // blocks. The braces turn the first byte into a number, as a uint8_t would be printed
            // as a character.
            ASSERT_EQ(bits, expected) << marking_name(way) << ", block starting " << int{block[0]};
        }
    }
}

#if defined(__x86_64__)
// The processor's features as the kernel lists them, apart from the program's own detection:
// the flags of the first processor in /proc/cpuinfo, with a space on each side.
std::string processor_flags() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.starts_with("flags")) {
            // The text after the colon already begins with a space, and one is added at the end. A
            // search for " avx2 " then finds the flag as a whole word, even as the last in the
            // list, and does not match a longer flag that merely contains those letters.
            return line.substr(line.find(':') + 1) + " ";
        }
    }
    return "";
}
#endif

// The way in force from the start, and again after a test chose another, is the widest this
// processor offers, as the kernel tells it.
TEST(LowByteMarking, TheWidestWayOfThisProcessorIsInForce) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "only x86-64 has a wider way than the portable one";
#else
    const std::string flags = processor_flags();
    if (flags.empty()) {
        GTEST_SKIP() << "/proc/cpuinfo lists no processor flags here";
    }
    // SSE2 belongs to the base instruction set of x86-64, so it needs no look at the flags and is
    // the answer whenever AVX2 is not listed.
    const splitter::LowByteMarking widest = flags.find(" avx2 ") != std::string::npos
                                                ? splitter::LowByteMarking::avx2
                                                : splitter::LowByteMarking::sse2;
    EXPECT_EQ(marking_name(splitter::low_byte_marking_in_force()), std::string(marking_name(widest)));
    // Moves away from the widest way first, so that the second check can pass only if the reset
    // really restores it.
    splitter::use_low_byte_marking(splitter::LowByteMarking::portable);
    splitter::reset_low_byte_marking();
    EXPECT_EQ(marking_name(splitter::low_byte_marking_in_force()), std::string(marking_name(widest)));
#endif
}

// Longer than one 512-byte block, so a line of these bytes has to be joined from two reads.
const std::string bytes_600(600, 'x');
// Puts a following CR at offset 511, the last byte of the first block, and its LF at offset 512,
// the first byte of the next.
const std::string bytes_511(511, 'a');

// A CR ends a line and takes a directly following LF with it. A LF stays in the text, and one CR
// right after a run of LFs stays too: in "ab\n\r\rcd" the first CR belongs to the LF and the
// second ends the line, giving "ab\n\r" and "cd". In "ab\r\r\n" the second CR is not a LF, so it
// stays for the next line and ends that one empty. A 1Ah ends the data wherever it stands, and NUL
// bytes vanish from the text.
INSTANTIATE_TEST_SUITE_P(
    TextFiles, LineReading,
    testing::Values(ReadCase{"CrLfEnds", "ab\r\ncd\r\n", {"ab", "cd"}},
                    ReadCase{"CrAloneEnds", "ab\rcd", {"ab", "cd"}}, ReadCase{"NoLineEnd", "ab", {"ab"}},
                    ReadCase{"LfStaysInLine", "ab\ncd\r\n", {"ab\ncd"}},
                    ReadCase{"CrAfterLfStaysInLine", "ab\n\rcd\r\n", {"ab\n\rcd"}},
                    ReadCase{"LfRunAndOneCr", "ab\n\n\rcd", {"ab\n\n\rcd"}},
                    ReadCase{"SecondCrAfterLfEnds", "ab\n\r\rcd", {"ab\n\r", "cd"}},
                    ReadCase{"CrCrLfGivesEmptyLine", "ab\r\r\n", {"ab", ""}},
                    ReadCase{"EofMarkEndsData",
                             std::string("ab\r\n\x1A"
                                         "cd\r\n"),
                             {"ab"}},
                    ReadCase{"EofMarkInsideLine",
                             std::string("a\x1A"
                                         "b\r\n"),
                             {"a"}},
                    ReadCase{"NulDropped", std::string("a\0b", 3), {"ab"}}, ReadCase{"OnlyCrLf", "\r\n", {""}},
                    ReadCase{"TabsKept", "a\tb\r\n", {"a\tb"}},
                    ReadCase{"LineAcrossBlocks", bytes_600 + "\r\ny", {bytes_600, "y"}},
                    ReadCase{"CrLfAcrossBlocks", bytes_511 + "\r\nb", {bytes_511, "b"}},
                    ReadCase{"EofMarkAfterLongLine", bytes_600 + "\x1A" + "tail", {bytes_600}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// The reading rules applied a byte at a time, as DOS hands out 512-byte blocks: the lines, and
// how many blocks have been asked for after each read_file_line and each file_at_end.
struct ByteReader {
    // A reference, so the string must outlive the reader.
    const std::string& bytes;
    // Index of the next byte to hand out. Taking one step back returns the byte just handed out.
    std::size_t position = 0;
    // End of the bytes fetched so far. A new block is asked for only when position reaches it.
    std::size_t loaded = 0;
    // Counts requests, including the last one that brings nothing, because the real reader's call
    // to DOS shows up in the record in that case too.
    std::size_t reads = 0;
    // Turns false at the end of the bytes or at a 1Ah and stays so. Later calls then give -1
    // without counting another request.
    bool more = true;

    // Gives the next byte as 0 to 255, or -1 at the end. With 600 bytes the first call fetches
    // 512, the call at position 512 fetches the other 88, and the call at position 600 makes a
    // third request that brings nothing and ends the data. On -1 the position does not move, so
    // callers must not step back after it.
    int next() {
        if (!more) {
            return -1;
        }
        if (position == loaded) {
            ++reads;
            const std::size_t now = std::min(loaded + 512, bytes.size());
            if (now == loaded) {
                more = false;
                return -1;
            }
            loaded = now;
        }
        // Goes through unsigned char so that bytes from 80h up stay positive and cannot be
        // mistaken for -1.
        const auto byte = static_cast<unsigned char>(bytes[position]);
        // The mark is not stepped over, and what follows it in the block is never handed out.
        if (byte == 0x1A) {
            more = false;
            return -1;
        }
        ++position;
        return byte;
    }

    std::string line() {
        std::string line;
        for (int byte = next(); byte != -1; byte = next()) {
            if (byte == '\r') {
                // The byte after a CR must be looked at, which may ask for another block even
                // though the line is already complete. Only a LF is swallowed; any other byte is
                // returned to start the next line. A NUL counts as another byte here: "a", CR,
                // NUL, LF, "b" gives "a" and then a line made of LF and "b".
                if (const int after = next(); after != -1 && after != '\n') {
                    --position;
                }
                break;
            }
            // Takes the whole run of LFs and at most one CR behind it. That CR must be used up
            // here, or the outer loop would see it as a line end. At the end of data nothing is
            // returned, and the outer loop gets its -1 from the next call.
            if (byte == '\n') {
                line += '\n';
                int after = next();
                while (after == '\n') {
                    line += '\n';
                    after = next();
                }
                if (after == '\r') {
                    line += '\r';
                } else if (after != -1) {
                    --position;
                }
                continue;
            }
            // A NUL is dropped from the text, but it has still separated its neighbours: after LF,
            // NUL, CR the CR ends the line, since it no longer follows the LF directly.
            if (byte != 0) {
                line += static_cast<char>(byte);
            }
        }
        return line;
    }

    // Looks one byte ahead and returns it. At a block boundary this asks for the next block; the
    // later read then finds the byte loaded and makes no second request, because position is
    // behind loaded again.
    bool at_end() {
        if (next() == -1) {
            return true;
        }
        --position;
        return false;
    }
};

// Runs the real reader and the model in step over files whose line ends fall on critical places,
// and compares after each call both the result and the number of reads so far. A reader that gave
// correct lines but fetched a block earlier or later than the model would fail here.
TEST_F(TextFilesTest, LineEndsAtBlockBoundariesReadAsByteByByte) {
    // Patterns that hold a NUL give their length, as a literal alone would be cut at it. The last
    // pattern has 01h and 19h, which lie below 1Ah but are ordinary text, and 1Bh just above it.
    const std::vector<std::string> patterns = {"\r\n",
                                               "\r",
                                               "\r\r\n",
                                               "\n",
                                               "\n\n",
                                               "\n\r",
                                               "\n\n\r\r\n",
                                               std::string("\0", 1),
                                               std::string("\r\0\n", 3),
                                               std::string("\n\0", 2),
                                               std::string("\x1A"),
                                               "\r\n\r\n",
                                               "\t\r",
                                               "\x01\x19\x1B"};
    int file = 0;
    for (const std::string& pattern : patterns) {
        // The places lie around 64, where one word of the low-byte mask gives way to the next, and
        // around 512 and 1024, where blocks meet.
        for (const std::size_t place :
             {0u, 1u, 62u, 63u, 64u, 509u, 510u, 511u, 512u, 513u, 1022u, 1023u, 1024u}) {
            // The first size ends the file right after the pattern. 1100 leaves a short third
            // block, and 1536 fills exactly three blocks, so that its end shows only through a
            // further read that brings nothing.
            for (const std::size_t size : {place + pattern.size(), std::size_t{1100}, std::size_t{1536}}) {
                if (size < place + pattern.size()) {
                    continue;
                }
                std::string bytes(size, 'a');
                // Puts a CR at 40, 137, 234 and so on, which makes lines of 96 bytes between them.
                // The pattern is laid over them afterwards and so stays whole.
                for (std::size_t i = 40; i < size; i += 97) {
                    bytes[i] = '\r';  // ordinary lines around the pattern
                }
                bytes.replace(place, pattern.size(), pattern);
                SCOPED_TRACE(testing::Message() << "pattern " << testing::PrintToString(pattern) << " at " << place
                                                << " in " << size << " bytes");
                const std::string name = "C:\\F" + std::to_string(++file);
                sim::add_file(name, bytes);
                splitter::open_for_reading(files, name, 1);
                // Counts the reads of all files since the reset, which happens once for the whole
                // test. The comparisons therefore use the difference from the count taken after
                // this file was opened.
                const auto reads = [] {
                    std::size_t count = 0;
                    for (const sim::Call& call : sim::machine().calls) {
                        count += call.service == "read" ? 1 : 0;
                    }
                    return count;
                };
                const std::size_t reads_before = reads();
                ByteReader reference{bytes};
                for (;;) {
                    // Both sides must be asked in the same order, end first and then line, because
                    // asking for the end can itself fetch a block. On a failed assertion the test
                    // returns with the file open, and TearDown closes it.
                    const bool at_end = splitter::file_at_end(files, 1);
                    ASSERT_EQ(at_end, reference.at_end());
                    ASSERT_EQ(reads() - reads_before, reference.reads);
                    if (at_end) {
                        break;
                    }
                    ASSERT_EQ(splitter::read_file_line(files, 1), reference.line());
                    ASSERT_EQ(reads() - reads_before, reference.reads);
                }
                splitter::close_file(files, 1);
            }
        }
    }
}

// In both files the first byte asked for is already the end: one has no bytes and the other starts
// with the mark, whose following text must stay unseen. The refused read leaves the number open,
// so it is closed before the next round uses it.
TEST_F(TextFilesTest, EmptyFileOrLeadingEofMarkIsAtEndAndCannotBeRead) {
    for (const std::string& bytes : {std::string(), std::string("\x1A"
                                                                "ab\r\n")}) {
        sim::add_file("C:\\E.TXT", bytes);
        splitter::open_for_reading(files, "C:\\E.TXT", 1);
        EXPECT_TRUE(splitter::file_at_end(files, 1));
        std::string line;
        EXPECT_FAILS_WITH(line = splitter::read_file_line(files, 1), failure::input_past_end);
        splitter::close_file(files, 1);
    }
}

// The final CR LF ends the second line and does not begin a third, empty one. The end stays in
// force: reading after file_at_end has said so fails with input_past_end.
TEST_F(TextFilesTest, AtEndRightAfterLastLineWithoutFurtherRead) {
    sim::add_file("C:\\IN.TXT", "ab\r\ncd\r\n");
    splitter::open_for_reading(files, "C:\\IN.TXT", 1);
    std::string line;
    line = splitter::read_file_line(files, 1);
    EXPECT_FALSE(splitter::file_at_end(files, 1));
    line = splitter::read_file_line(files, 1);
    EXPECT_EQ(line, "cd");
    EXPECT_TRUE(splitter::file_at_end(files, 1));
    EXPECT_FAILS_WITH(line = splitter::read_file_line(files, 1), failure::input_past_end);
}

// The limit of 32767 counts the text alone, as the first file also carries a CR LF. The second
// file has no line end at all, so the failure comes from the length of the text.
TEST_F(TextFilesTest, LongestTextIsReadAndOneMoreByteIsOutOfStringSpace) {
    EXPECT_EQ(read_all_lines(std::string(32767, 'z') + "\r\n").front().size(), 32767u);
    sim::add_file("C:\\LONG.TXT", std::string(32768, 'z'));
    splitter::open_for_reading(files, "C:\\LONG.TXT", 2);
    std::string line;
    EXPECT_FAILS_WITH(line = splitter::read_file_line(files, 2), failure::out_of_string_space);
}

// 1300 bytes are 512 + 512 + 276, and a fourth read finds the end. The recorded count is the size
// asked for, not the bytes received, so the short third block also shows as 512.
TEST_F(TextFilesTest, DiskFileIsReadInBlocksOf512) {
    read_all_lines(std::string(1300, 'q'));
    std::vector<std::size_t> asked;
    for (const sim::Call& call : sim::machine().calls) {
        if (call.service == "read") {
            asked.push_back(call.count);
        }
    }
    EXPECT_THAT(asked, ElementsAre(512, 512, 512, 512));
}

TEST_F(TextFilesTest, EmptyTextWritesCrLfOnly) {
    splitter::open_for_writing(files, "D:\\BATCH\\A.BAT", 2);
    splitter::write_file_line(files, 2, "");
    splitter::close_file(files, 2);
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\A.BAT"), "\r\n");
}

// The line is 602 bytes with its CR LF. The full block leaves only when a further byte needs room,
// preceded by the write of 0 bytes that cuts the file, and closing writes the remaining 90.
TEST_F(TextFilesTest, LongLineGoesOutInBlocksAfterTheCut) {
    splitter::open_for_writing(files, "D:\\BATCH\\A.BAT", 2);
    splitter::write_file_line(files, 2, std::string(600, 'w'));
    EXPECT_THAT(write_counts(), ElementsAre(0, 512)) << "512 bytes go out when the 513th comes";
    splitter::close_file(files, 2);
    EXPECT_THAT(write_counts(), ElementsAre(0, 512, 90));
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\A.BAT"), std::string(600, 'w') + "\r\n");
    const auto& calls = sim::machine().calls;
    // Guards the index below: with fewer than two calls the unsigned subtraction would wrap around
    // to a huge number.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].service, "seek_end");
    EXPECT_EQ(calls.back().service, "close");
}

TEST_F(TextFilesTest, LineEndAroundTheEndOfABlockGoesOutInWholeBlocks) {
    // The first line puts the second one's CR LF just before, across or just after the end of
    // the first block, while its text fits there or runs over.
    int file = 0;
    // With an empty second line, 508 gives 508 + 2 + 0 + 2 = 512 bytes, so its CR LF fills offsets
    // 510 and 511. With 509 the CR is at 511 and the LF at 512, and with 510 both lie in the next
    // block.
    for (const std::size_t first : {0u, 505u, 507u, 508u, 509u, 510u, 511u, 512u, 513u, 1019u, 1020u, 1021u}) {
        for (const std::size_t second : {0u, 1u, 2u, 3u, 600u}) {
            SCOPED_TRACE(testing::Message() << first << " then " << second << " bytes");
            const std::string name = "D:\\BATCH\\W" + std::to_string(++file) + ".BAT";
            const std::size_t writes_before = write_counts().size();
            splitter::open_for_writing(files, name, 2);
            splitter::write_file_line(files, 2, std::string(first, 'a'));
            splitter::write_file_line(files, 2, std::string(second, 'b'));
            splitter::close_file(files, 2);
            const std::string expected = std::string(first, 'a') + "\r\n" + std::string(second, 'b') + "\r\n";
            EXPECT_EQ(sim::file_bytes(name), expected);
            // Each file starts with the truncating write of 0 and then goes out in full blocks and
            // a rest. A total of 514 gives 0, 512, 2, while a total of exactly 512 gives 0, 512
            // with no empty write after it.
            std::vector<std::size_t> blocks = {0};
            for (std::size_t left = expected.size(); left > 0; left -= std::min<std::size_t>(left, 512)) {
                blocks.push_back(std::min<std::size_t>(left, 512));
            }
            const std::vector<std::size_t> counts = write_counts();
            // The record goes on growing over all cases, so only the writes made since
            // writes_before belong to this file.
            EXPECT_EQ(std::vector<std::size_t>(counts.begin() + static_cast<std::ptrdiff_t>(writes_before),
                                               counts.end()),
                      blocks);
        }
    }
}

// Opening alone leaves the 1000 old bytes in place, and closing without a line still cuts them. In
// the second half the file must end at 4 bytes: without the cut, "ab" and CR LF would merely lie
// over the start of the old text.
TEST_F(TextFilesTest, ExistingFileLosesOldContents) {
    sim::add_file("D:\\BATCH\\OLD.BAT", std::string(1000, 'o'));
    splitter::open_for_writing(files, "D:\\BATCH\\OLD.BAT", 2);
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\OLD.BAT")->size(), 1000u) << "cut only at the first write-out";
    splitter::close_file(files, 2);
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\OLD.BAT"), "");

    sim::add_file("D:\\BATCH\\OLD.BAT", std::string(1000, 'o'));
    splitter::open_for_writing(files, "D:\\BATCH\\OLD.BAT", 2);
    splitter::write_file_line(files, 2, "ab");
    splitter::close_file(files, 2);
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\OLD.BAT"), "ab\r\n");
}

// A new file takes two opens. The first finds the name missing, the file is then created and
// closed, and it is opened again for the real work. The last close is that of close_file.
TEST_F(TextFilesTest, MissingFileIsCreatedEvenWithoutLines) {
    splitter::open_for_writing(files, "D:\\BATCH\\NEW.BAT", 2);
    splitter::close_file(files, 2);
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\NEW.BAT"), "");
    std::vector<std::string> services;
    for (const sim::Call& call : sim::machine().calls) {
        if (call.service == "open" || call.service == "create" || call.service == "close") {
            services.push_back(call.service);
        }
    }
    EXPECT_THAT(services, ElementsAre("open", "create", "close", "open", "close"));
}

TEST_F(TextFilesTest, ClosingANumberThatIsNotOpenDoesNothing) {
    const std::size_t calls_before = sim::machine().calls.size();
    splitter::close_file(files, 7);
    EXPECT_EQ(sim::machine().calls.size(), calls_before);
}

// Follows one number through several opens to show that nothing of its earlier mode survives. On a
// number open for writing, a read gives input_past_end but the question about the end gives
// bad_file_mode. These refusals do not disturb the open file, as the line "y" written after them
// is read back at the end.
TEST_F(TextFilesTest, NumberIsFreeAgainAfterClose) {
    sim::add_file("C:\\IN.TXT", "x\r\n");
    splitter::open_for_reading(files, "C:\\IN.TXT", 1);
    splitter::close_file(files, 1);
    splitter::open_for_reading(files, "C:\\IN.TXT", 1);
    EXPECT_FALSE(splitter::file_at_end(files, 1));
    // The number's mode goes with each open.
    splitter::close_file(files, 1);
    splitter::open_for_writing(files, "D:\\BATCH\\A.BAT", 1);
    std::string line;
    EXPECT_FAILS_WITH(line = splitter::read_file_line(files, 1), failure::input_past_end);
    EXPECT_FAILS_WITH(splitter::file_at_end(files, 1), failure::bad_file_mode);
    splitter::write_file_line(files, 1, "y");
    splitter::close_file(files, 1);
    EXPECT_FAILS_WITH(splitter::write_file_line(files, 1, "x"), failure::bad_file_name_or_number);
    splitter::open_for_reading(files, "D:\\BATCH\\A.BAT", 1);
    EXPECT_FAILS_WITH(splitter::write_file_line(files, 1, "x"), failure::bad_file_mode);
    EXPECT_EQ(splitter::read_file_line(files, 1), "y");
}

TEST_F(TextFilesTest, WrongNumbersAndModesAreRefused) {
    sim::add_file("C:\\IN.TXT", "x\r\n");
    std::string line;
    // The three refused opens use a number of 0, a number of 256 and an empty path. Number 1 must
    // still count as not open afterwards, which the next three calls check.
    EXPECT_FAILS_WITH(splitter::open_for_reading(files, "C:\\IN.TXT", 0), failure::bad_file_name_or_number);
    EXPECT_FAILS_WITH(splitter::open_for_reading(files, "C:\\IN.TXT", 256), failure::bad_file_name_or_number);
    EXPECT_FAILS_WITH(splitter::open_for_reading(files, "", 1), failure::bad_file_name_or_number);
    EXPECT_FAILS_WITH(line = splitter::read_file_line(files, 1), failure::bad_file_name_or_number);
    EXPECT_FAILS_WITH(splitter::file_at_end(files, 1), failure::bad_file_name_or_number);
    EXPECT_FAILS_WITH(splitter::write_file_line(files, 1, "x"), failure::bad_file_name_or_number);

    splitter::open_for_reading(files, "C:\\IN.TXT", 1);
    splitter::open_for_writing(files, "D:\\BATCH\\A.BAT", 2);
    EXPECT_FAILS_WITH(splitter::open_for_reading(files, "C:\\IN.TXT", 1), failure::file_already_open);
    // Number 3 is free, so it is the file that is refused here, and writing its path in small
    // letters does not make it another file.
    EXPECT_FAILS_WITH(splitter::open_for_writing(files, "d:\\batch\\a.bat", 3), failure::file_already_open);
    EXPECT_FAILS_WITH(splitter::write_file_line(files, 1, "x"), failure::bad_file_mode);
    EXPECT_FAILS_WITH(splitter::file_at_end(files, 2), failure::bad_file_mode);
    EXPECT_FAILS_WITH(line = splitter::read_file_line(files, 2), failure::input_past_end);
}

// How the machine is set up before an open, and what the open must end with.
struct OpenCase {
    std::string name;
    // Runs inside the test and not while the table is built. Done any earlier, its files and
    // faults would be wiped out by the reset in SetUp.
    std::function<void()> arrange;
    splitter::FileMode mode;
    std::string path;
    // The error number the open must raise, from the failure namespace.
    int failure;
};

void PrintTo(const OpenCase& row, std::ostream* out) { *out << row.name; }

class OpenRefusal : public TextFilesTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(OpenRefusal, EndsWithItsMessage) {
    const OpenCase& c = GetParam();
    c.arrange();
    if (c.mode == splitter::FileMode::reading) {
        EXPECT_FAILS_WITH(splitter::open_for_reading(files, c.path, 1), c.failure);
    } else {
        EXPECT_FAILS_WITH(splitter::open_for_writing(files, c.path, 2), c.failure);
    }
    // A refused open must leave no entry behind. If a handle was already obtained before the
    // failure, TearDown finds it, as it is no longer reachable through the table.
    EXPECT_THAT(files.open, IsEmpty());
}

// Makes the nth call of one service fail with a DOS error code. With "open" and 2 the first open
// still runs and finds the name missing, the create succeeds, and the reopening meets the error.
sim::Fault fault(std::string service, std::uint16_t error, std::size_t nth = 1) {
    sim::Fault f;
    f.service = std::move(service);
    f.nth = nth;
    f.status.error = error;
    return f;
}

// A critical error reaches the program as the general code fail_on_critical_error, with the detail
// in a separate record. The flags matter as much as the code: code 2 means disk_not_ready for a
// disk but device_timeout for a character device, and code 12 means permission_denied only with
// the sharing flag.
sim::Fault critical_fault(std::string service, std::uint8_t code, bool character_device = false,
                          bool sharing = false) {
    sim::Fault f;
    f.service = std::move(service);
    f.status.error = platform::dos_error::fail_on_critical_error;
    f.status.critical = platform::CriticalError{code, character_device, sharing};
    return f;
}

// Adds the extended error that DOS reports beside the plain one. The fault is taken by value and
// returned, so the call can be wrapped around fault() in a row.
sim::Fault with_extended(sim::Fault f, std::uint16_t extended) {
    f.extended = platform::ExtendedError{extended, 0, 0, 0};
    return f;
}

const auto reading = splitter::FileMode::reading;
const auto writing = splitter::FileMode::writing;
// The file must exist before it is locked or its open is made to fail, so that the row shows the
// lock, limit or fault and not an absent file.
const auto existing_input = [] { sim::add_file("C:\\BATFILES", "x\r\n"); };
const auto existing_member = [] { sim::add_file("D:\\BATCH\\A.BAT", "old"); };

// Plain access_denied means path_file_access_error, but the extended code, the DOS version and the
// step at which it comes can change that. The Reopen rows let the first open and the create
// succeed and fail the second open. There path_not_found becomes too_many_files, although the same
// code from the create stays path_not_found.
INSTANTIATE_TEST_SUITE_P(
    TextFiles, OpenRefusal,
    testing::Values(
        OpenCase{"ReadMissingFile", [] {}, reading, "C:\\BATFILES", failure::file_not_found},
        OpenCase{"ReadMissingDirectory", [] {}, reading, "C:\\NONE\\BATFILES", failure::path_not_found},
        OpenCase{"ReadDirectory", [] { sim::add_directory("C:\\BATFILES"); }, reading, "C:\\BATFILES",
                 failure::path_file_access_error},
        OpenCase{"ReadSharingViolation",
                 [] {
                     existing_input();
                     // Both kinds of lock held by another process, this one and the one in the
                     // next row, end with the same message.
                     sim::lock_file("C:\\BATFILES", sim::OtherProcessLock::sharing);
                 },
                 reading, "C:\\BATFILES", failure::permission_denied},
        OpenCase{"ReadLockViolation",
                 [] {
                     existing_input();
                     sim::lock_file("C:\\BATFILES", sim::OtherProcessLock::lock);
                 },
                 reading, "C:\\BATFILES", failure::permission_denied},
        OpenCase{"ReadNoFreeHandle",
                 [] {
                     existing_input();
                     // With this limit the program gets no handle for the file. The file exists,
                     // so the lack of a handle is the only thing in the way.
                     sim::set_handle_limit(5);
                 },
                 reading, "C:\\BATFILES", failure::too_many_files},
        OpenCase{"ReadDriveNotReady",
                 [] {
                     existing_input();
                     sim::arm_fault(critical_fault("open", 2));
                 },
                 reading, "C:\\BATFILES", failure::disk_not_ready},
        OpenCase{"ReadUnknownMedia",
                 [] {
                     existing_input();
                     sim::arm_fault(critical_fault("open", 7));
                 },
                 reading, "C:\\BATFILES", failure::disk_media_error},
        OpenCase{"ReadDeviceWithoutRawMode",
                 [] { sim::arm_fault(fault("set_device_info", platform::dos_error::invalid_function)); }, reading,
                 "C:\\NUL", failure::device_io_error},
        OpenCase{"UnknownDrive", [] {}, reading, "Q:BATFILES", failure::device_unavailable},
        OpenCase{"WriteReadOnlyFile",
                 [] { sim::add_file("D:\\BATCH\\A.BAT", "old", sim::FileAttribute::read_only); }, writing,
                 "D:\\BATCH\\A.BAT", failure::path_file_access_error},
        OpenCase{"WriteDirectory", [] { sim::add_directory("D:\\BATCH\\A.BAT"); }, writing, "D:\\BATCH\\A.BAT",
                 failure::path_file_access_error},
        OpenCase{"WriteLockedFile",
                 [] {
                     existing_member();
                     sim::lock_file("D:\\BATCH\\A.BAT", sim::OtherProcessLock::sharing);
                 },
                 writing, "D:\\BATCH\\A.BAT", failure::permission_denied},
        OpenCase{"WriteMissingDirectory", [] {}, writing, "D:\\NONE\\A.BAT", failure::path_not_found},
        OpenCase{"WriteNoFreeHandleExisting",
                 [] {
                     existing_member();
                     sim::set_handle_limit(5);
                 },
                 writing, "D:\\BATCH\\A.BAT", failure::too_many_files},
        OpenCase{"WriteNoFreeHandleNew", [] { sim::set_handle_limit(5); }, writing, "D:\\BATCH\\A.BAT",
                 failure::too_many_files},
        OpenCase{"CreateAccessDenied", [] { sim::arm_fault(fault("create", platform::dos_error::access_denied)); },
                 writing, "D:\\BATCH\\A.BAT", failure::path_file_access_error},
        OpenCase{"CreateDirectoryFull",
                 [] {
                     // Same service and same DOS error as in CreateAccessDenied. Only the extended
                     // code tells that the directory has no room for another entry.
                     sim::arm_fault(with_extended(fault("create", platform::dos_error::access_denied),
                                                  platform::extended_error::cannot_make_directory_entry));
                 },
                 writing, "D:\\BATCH\\A.BAT", failure::too_many_files},
        OpenCase{"CreateAccessDeniedOnDos2",
                 [] {
                     // The fault is the one of CreateAccessDenied, with no extended code added. On
                     // version 2.11 the same access_denied is read as too_many_files.
                     sim::machine().dos.version = platform::DosVersion{2, 11};
                     sim::arm_fault(fault("create", platform::dos_error::access_denied));
                 },
                 writing, "D:\\BATCH\\A.BAT", failure::too_many_files},
        OpenCase{"CreateFileNotFound",
                 [] { sim::arm_fault(fault("create", platform::dos_error::file_not_found)); }, writing,
                 "D:\\BATCH\\A.BAT", failure::file_not_found},
        // The folder went away between the open that found the name missing and the create.
        OpenCase{"CreatePathNotFound",
                 [] { sim::arm_fault(fault("create", platform::dos_error::path_not_found)); }, writing,
                 "D:\\BATCH\\A.BAT", failure::path_not_found},
        OpenCase{"CreateWriteProtected", [] { sim::arm_fault(critical_fault("create", 0)); }, writing,
                 "D:\\BATCH\\A.BAT", failure::permission_denied},
        OpenCase{"ReopenFileNotFound",
                 [] { sim::arm_fault(fault("open", platform::dos_error::file_not_found, 2)); }, writing,
                 "D:\\BATCH\\A.BAT", failure::file_not_found},
        OpenCase{"ReopenPathNotFound",
                 [] { sim::arm_fault(fault("open", platform::dos_error::path_not_found, 2)); }, writing,
                 "D:\\BATCH\\A.BAT", failure::too_many_files},
        OpenCase{"ReopenAccessDenied",
                 [] { sim::arm_fault(fault("open", platform::dos_error::access_denied, 2)); }, writing,
                 "D:\\BATCH\\A.BAT", failure::path_file_access_error},
        OpenCase{"WriteFileOpenUnderAnotherName",
                 [] {
                     existing_member();
                     // The fault hits the first open, since the file exists. DOS gives plain
                     // access_denied, and the extended code alone shows that this program already
                     // holds the file.
                     sim::arm_fault(with_extended(fault("open", platform::dos_error::access_denied),
                                                  platform::extended_error::open_in_this_program));
                 },
                 writing, "D:\\BATCH\\A.BAT", failure::file_already_open},
        OpenCase{"CreateMeetsFileOpenUnderAnotherName",
                 [] {
                     sim::arm_fault(with_extended(fault("create", platform::dos_error::access_denied),
                                                  platform::extended_error::open_in_this_program));
                 },
                 writing, "D:\\BATCH\\A.BAT", failure::file_already_open},
        // Another run made the member between this run's open and its create, and holds it.
        OpenCase{"CreateMeetsAnotherProcessLock",
                 [] {
                     sim::arm_fault(with_extended(fault("create", platform::dos_error::access_denied),
                                                  platform::extended_error::sharing_violation));
                 },
                 writing, "D:\\BATCH\\A.BAT", failure::permission_denied},
        OpenCase{"WriteHostOutOfLocks",
                 [] {
                     existing_member();
                     // This extended code is not treated as a lock by another process: the result
                     // is the same as for plain access_denied, unlike the sharing_violation in the
                     // row before.
                     sim::arm_fault(with_extended(fault("open", platform::dos_error::access_denied),
                                                  platform::extended_error::sharing_buffer_overflow));
                 },
                 writing, "D:\\BATCH\\A.BAT", failure::path_file_access_error},
        OpenCase{"BadName", [] {}, writing, "D:\\BATCH\\A+B.BAT", failure::bad_file_name}),
    [](const testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

struct CriticalCase {
    std::string name;
    // The critical error code, which the two flags below refine.
    std::uint8_t code;
    bool character_device;
    bool sharing;
    int failure;
};

void PrintTo(const CriticalCase& row, std::ostream* out) { *out << row.name; }

class CriticalErrorOnRead : public TextFilesTest, public testing::WithParamInterface<CriticalCase> {};

TEST_P(CriticalErrorOnRead, EndsWithItsMessage) {
    const CriticalCase& c = GetParam();
    sim::add_file("C:\\IN.TXT", "x\r\n");
    splitter::open_for_reading(files, "C:\\IN.TXT", 1);
    // Armed after the open, so the open succeeds and the first block asked for by the read meets
    // the error.
    sim::arm_fault(critical_fault("read", c.code, c.character_device, c.sharing));
    std::string line;
    EXPECT_FAILS_WITH(line = splitter::read_file_line(files, 1), c.failure);
}

// Two pairs of rows share a code and differ in one flag. Code 12 is permission_denied with sharing
// and device_io_error without it; code 2 is device_timeout for a character device and
// disk_not_ready for a disk.
INSTANTIATE_TEST_SUITE_P(
    TextFiles, CriticalErrorOnRead,
    testing::Values(CriticalCase{"Sharing", 12, false, true, failure::permission_denied},
                    CriticalCase{"WriteProtected", 0, false, false, failure::permission_denied},
                    CriticalCase{"UnknownUnit", 1, false, false, failure::device_unavailable},
                    CriticalCase{"DiskNotReady", 2, false, false, failure::disk_not_ready},
                    CriticalCase{"DeviceNotReady", 2, true, false, failure::device_timeout},
                    CriticalCase{"UnknownMedia", 7, false, false, failure::disk_media_error},
                    CriticalCase{"OutOfPaper", 9, true, false, failure::out_of_paper},
                    CriticalCase{"WriteFault", 10, false, false, failure::device_fault},
                    CriticalCase{"GeneralFailure", 12, false, false, failure::device_io_error}),
    [](const testing::TestParamInfo<CriticalCase>& info) { return info.param.name; });

// Both reads fail with the same DOS error and differ only in the extended code. The first failure
// does not close the file or mark its end, so the second read goes to DOS again.
TEST_F(TextFilesTest, FailedReadNamesSharingOrAccess) {
    sim::add_file("C:\\IN.TXT", "x\r\n");
    splitter::open_for_reading(files, "C:\\IN.TXT", 1);
    std::string line;
    sim::arm_fault(fault("read", platform::dos_error::access_denied));
    EXPECT_FAILS_WITH(line = splitter::read_file_line(files, 1), failure::path_file_access_error);
    sim::arm_fault(with_extended(fault("read", platform::dos_error::access_denied),
                                 platform::extended_error::lock_violation));
    EXPECT_FAILS_WITH(line = splitter::read_file_line(files, 1), failure::permission_denied);
}

// The first block of 512 bytes fits into the 700 and goes out when the second line begins. The
// second block is full but waits until "c" needs room, and then finds only 188 bytes left. Unlike
// other failed writes, a full disk closes the file at once, so the number is gone before any
// close_file.
TEST_F(TextFilesTest, DiskFullForgetsTheFileAndKeepsEarlierBlocks) {
    sim::set_disk_room('D', 700);
    splitter::open_for_writing(files, "D:\\BATCH\\A.BAT", 2);
    splitter::write_file_line(files, 2, std::string(510, 'a'));  // 512 bytes with CR LF
    splitter::write_file_line(files, 2, std::string(510, 'b'));
    EXPECT_FAILS_WITH(splitter::write_file_line(files, 2, "c"), failure::disk_full);
    EXPECT_THAT(files.open, IsEmpty()) << "the file is closed and forgotten";
    EXPECT_THAT(sim::open_program_handles(), IsEmpty());
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\A.BAT")->substr(0, 512), std::string(510, 'a') + "\r\n");
}

TEST_F(TextFilesTest, FailedWriteOutLosesOnlyItsOwnBytes) {
    splitter::open_for_writing(files, "D:\\BATCH\\A.BAT", 2);
    splitter::write_file_line(files, 2, std::string(510, 'a'));
    // Nothing has been written yet, because the first line exactly fills the block. The second
    // line's first byte then causes two writes, the cut of 0 bytes and the block of 512, and the
    // second of these fails. The waiting block is lost and none of the second line is kept, but
    // the number stays open for the lines after it.
    sim::arm_fault(fault("write", platform::dos_error::access_denied, 2));
    EXPECT_FAILS_WITH(splitter::write_file_line(files, 2, std::string(510, 'b')), failure::path_file_access_error);
    splitter::write_file_line(files, 2, "c");
    splitter::write_file_line(files, 2, "d");
    splitter::close_file(files, 2);
    EXPECT_EQ(sim::file_bytes("D:\\BATCH\\A.BAT"), "c\r\nd\r\n") << "the failed block is gone, later lines stay";
}

// The text itself goes out and only the closing fails. The entry has to be dropped all the same,
// or TearDown would try to close it again and the number would stay taken.
TEST_F(TextFilesTest, CriticalErrorWhileClosingDropsTheFile) {
    splitter::open_for_writing(files, "D:\\BATCH\\A.BAT", 2);
    splitter::write_file_line(files, 2, "x");
    sim::arm_fault(critical_fault("close", 2));
    EXPECT_FAILS_WITH(splitter::close_file(files, 2), failure::disk_not_ready);
    EXPECT_THAT(files.open, IsEmpty());
}

// PRN is the device even behind a directory path. The five bytes a, 1Ah, b, CR and LF make four
// writes of one byte each, as the 1Ah is left out and nothing is gathered into a block.
TEST_F(TextFilesTest, DeviceTakesEveryByteAtOnceWithoutEofMark) {
    sim::set_device_readiness(platform::DosDevice::prn, sim::DeviceReadiness::ready);
    splitter::open_for_writing(files, "D:\\BATCH\\PRN", 2);
    splitter::write_file_line(files, 2,
                              "a\x1A"
                              "b");
    EXPECT_EQ(sim::device_state(platform::DosDevice::prn).output, "ab\r\n");
    EXPECT_THAT(write_counts(), ElementsAre(1, 1, 1, 1)) << "no truncating write on a device";
}

// The extension does not make LPT1.BAT a disk file. The open succeeds although the device was not
// made ready, and the error appears with the first line written.
TEST_F(TextFilesTest, DeviceThatIsNotReadyTimesOut) {
    splitter::open_for_writing(files, "D:\\BATCH\\LPT1.BAT", 2);
    EXPECT_FAILS_WITH(splitter::write_file_line(files, 2, "x"), failure::device_timeout);
}

// One name and the full path it must become. The name also serves as the label of the test, so no
// two rows may have the same one.
struct PathCase {
    std::string name;
    std::string full_path;  // empty: refused with failure
    int failure = 0;
};

void PrintTo(const PathCase& row, std::ostream* out) { *out << row.name; }

class FullPath : public TextFilesTest, public testing::WithParamInterface<PathCase> {};

TEST_P(FullPath, IsMadeOrRefused) {
    const PathCase& c = GetParam();
    // An empty expected path can serve as the sign for a refusal, since an accepted name has at
    // least a drive and a backslash.
    if (c.full_path.empty()) {
        EXPECT_FAILS_WITH(splitter::make_full_path(c.name), c.failure);
    } else {
        EXPECT_EQ(splitter::make_full_path(c.name), c.full_path);
    }
}

// A name of more than eight characters without a dot is split after the eighth: ABCDEFGHIJ becomes
// ABCDEFGH.IJ. Small letters are raised, slashes become backslashes and a closing backslash stays.
// Going above the root is refused, as are two dots in one name. A ? is accepted as a directory in
// the middle of a path, but wildcards in the last name are not. Q:X needs the current directory of
// drive Q and fails with device_unavailable, while Q:\X names its place from the root and passes.
INSTANTIATE_TEST_SUITE_P(
    TextFiles, FullPath,
    testing::Values(
        PathCase{"D:\\BATCH\\ABCDEFGHIJ", "D:\\BATCH\\ABCDEFGH.IJ"},
        PathCase{"D:\\BATCH\\LONGNAMES", "D:\\BATCH\\LONGNAME.S"},
        PathCase{"D:\\BATCH\\VERYLONGNAME.BAT", "", failure::bad_file_name},
        PathCase{"D:\\BATCH\\A.B.C", "", failure::bad_file_name},
        PathCase{"D:\\BATCH\\SUB\\..\\X", "D:\\BATCH\\X"}, PathCase{"D:\\BATCH\\.\\X", "D:\\BATCH\\X"},
        PathCase{"D:\\BATCH\\x.bat", "D:\\BATCH\\X.BAT"}, PathCase{"d:/batch/sub/x", "D:\\BATCH\\SUB\\X"},
        PathCase{"D:\\BATCH\\", "D:\\BATCH\\"}, PathCase{"D:\\", "D:\\"}, PathCase{"x.bat", "C:\\X.BAT"},
        PathCase{"d:x", "D:\\X"}, PathCase{"D:\\..\\X", "", failure::bad_file_name},
        PathCase{"D:\\BATCH\\..\\..\\X", "", failure::bad_file_name},
        PathCase{"D:\\BATCH\\...X", "", failure::bad_file_name},
        PathCase{"D:\\BATCH\\..X", "", failure::bad_file_name}, PathCase{"D:\\BATCH\\.BAT", "D:\\BATCH\\.BAT"},
        PathCase{"D:\\BATCH\\A+B", "", failure::bad_file_name},
        PathCase{"D:\\BATCH\\A\tB", "", failure::bad_file_name},
        PathCase{"D:\\BATCH\\A\x80", "", failure::bad_file_name},
        PathCase{"D:\\BATCH\\A\x7F", "", failure::bad_file_name},
        PathCase{"D:\\BATCH\\A|B", "", failure::bad_file_name},
        PathCase{"D:\\BATCH\\A:B", "", failure::bad_file_name},
        PathCase{"D:\\BATCH\\*.BAT", "", failure::bad_file_name}, PathCase{"D:\\BATCH\\?\\X", "D:\\BATCH\\?\\X"},
        PathCase{"D:\\BATCH\\?\\.", "", failure::bad_file_name},
        PathCase{"D:\\BATCH\\*.BAT\\X\\..", "", failure::bad_file_name},
        PathCase{"D:\\BATCH\\?\\", "D:\\BATCH\\?\\"}, PathCase{"D:\\BATCH\\ A B ", "D:\\BATCH\\ A B "},
        PathCase{"Q:X", "", failure::device_unavailable}, PathCase{"Q:\\X", "Q:\\X"}),
    test_support::NameByText<&PathCase::name>{});

// A plain name is added to the current directory, ".." first takes off SUB, and a leading
// backslash keeps only the drive.
TEST_F(TextFilesTest, FullPathStartsFromCurrentDirectory) {
    sim::add_directory("C:\\WORK\\SUB");
    sim::set_current_directory('C', "\\WORK\\SUB");
    EXPECT_EQ(splitter::make_full_path("x.bat"), "C:\\WORK\\SUB\\X.BAT");
    EXPECT_EQ(splitter::make_full_path("..\\x.bat"), "C:\\WORK\\X.BAT");
    EXPECT_EQ(splitter::make_full_path("\\x.bat"), "C:\\X.BAT");
}

TEST_F(TextFilesTest, FullPathOfAtMost129Characters) {
    std::string name = "D:";
    // Each part is a backslash and eight letters, so no part is changed by the splitting of long
    // names. Fourteen parts give 2 + 14 * 9 = 128 characters, and the cut to 129 leaves a single
    // backslash at the end. Adding "X" then forms a valid short name, so the 130th character is
    // the only ground for the refusal.
    while (name.size() < 129) {
        name += "\\ABCDEFGH";
    }
    name.resize(129);
    EXPECT_EQ(splitter::make_full_path(name), name);
    EXPECT_FAILS_WITH(splitter::make_full_path(name + "X"), failure::bad_file_name);
}

}  // namespace
