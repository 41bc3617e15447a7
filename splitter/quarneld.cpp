#include "splitter/quarneld.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/console_print.h"
#include "common/program.h"
#include "platform/dos_names.h"
#include "platform/failure_note.h"
#include "splitter/text_files.h"

namespace splitter {

namespace {

// The points of the main routine just past each call of an operation, as a failure report names
// them. They stand in the order of the routine; each call site has its own.
namespace site {
constexpr std::uint16_t open_collection = 0x003C;
constexpr std::uint16_t read_line = 0x0051;
constexpr std::uint16_t close_member_before_start = 0x0083;
constexpr std::uint16_t check_member_path = 0x00B2;
constexpr std::uint16_t open_member = 0x00C6;
constexpr std::uint16_t close_member_at_end = 0x00F4;
constexpr std::uint16_t write_member_line = 0x011D;
constexpr std::uint16_t test_collection_end = 0x012E;
constexpr std::uint16_t print_summary = 0x0150;
constexpr std::uint16_t close_all = 0x0189;
constexpr std::uint16_t end_step = 0x0197;
}  // namespace site

constexpr int collection_number = 1;
constexpr int member_number = 2;

// What the program needs for its data: two file buffers, the longest line and the paths.
constexpr std::size_t data_bytes = 2 * file_buffer_bytes + longest_text + 4096;

// The program-wide values of the main routine.
struct Splitter {
    std::string collection_path = "C:\\BATFILES";
    std::string output_directory = "D:\\BATCH\\";
    bool member_open = false;
    bool copy = false;
    // How many member files were opened. Up to 32,767 it is the signed 16-bit count the summary
    // has always printed; beyond that it goes on counting rather than wrapping to a negative
    // number, so that the summary stays true for any collection (64 bits never overflow: a
    // START line takes at least seven bytes).
    long long written_count = 0;
    std::string member_path;
    // Reads of a line begun, counted up to 2, and whether the first line holds a line feed: a
    // collection whose lines end in line feeds alone is one single line.
    int reads_begun = 0;
    bool first_line_has_line_feed = false;
    // The collection and the member open now, under their file numbers.
    TextFiles files;
};

// True when the line's first characters, with a to z upper-cased, are exactly the marker.
bool starts_with_marker(std::string_view line, std::string_view marker) {
    if (line.size() < marker.size()) {
        return false;
    }
    for (std::size_t i = 0; i < marker.size(); ++i) {
        if (platform::upper_case(line[i]) != marker[i]) {
            return false;
        }
    }
    return true;
}

constexpr std::string_view start_marker = "START ";
constexpr std::string_view end_marker = "END ";

enum class LineKind : std::uint8_t { start, end, content };

// A line is tested for START first; a line cannot be both. Most lines are content lines, which
// the first character alone tells apart.
LineKind classify_line(std::string_view line) {
    if (line.empty()) {
        return LineKind::content;
    }
    // Setting bit 5 makes S and s alike, and E and e; no other byte becomes s or e.
    const auto first = static_cast<char>(line.front() | 0x20);
    if (first == 's') {
        return starts_with_marker(line, start_marker) ? LineKind::start : LineKind::content;
    }
    if (first == 'e') {
        return starts_with_marker(line, end_marker) ? LineKind::end : LineKind::content;
    }
    return LineKind::content;
}

// The member path must stay inside the output directory once it is a full path; a name whose
// ".." components climb out of it is refused like any other bad name. The full path is the one
// the open makes of the name, handed to it.
std::string check_member_path(const Splitter& splitter) {
    std::string full_path = make_full_path(splitter.member_path);
    if (!full_path.starts_with(splitter.output_directory)) {
        common::fail(common::failure::bad_file_name);
    }
    return full_path;
}

// A collection read as one single line that holds line feeds, with no member written: its lines
// most likely end in line feeds alone, which the machine may point out beside the output.
void note_line_ends(const Splitter& splitter) {
    if (splitter.written_count == 0 && splitter.reads_begun == 1 && splitter.first_line_has_line_feed) {
        platform::note_bare_line_feeds(splitter.collection_path);
    }
}

// The member's path as the program handed it to DOS, so that the machine can tell where it put
// it; the path as the collection names it when it makes no full path.
std::string full_member_path(const Splitter& splitter) {
    try {
        return make_full_path(splitter.member_path);
    } catch (const common::Failure&) {
        return splitter.member_path;
    }
}

// The program's words about a failure at a call site, for the machine's note beside the report.
platform::FailureWords describe_failure(const Splitter& splitter, std::uint16_t place, int failure_number) {
    using platform::FailureSubject;
    note_line_ends(splitter);
    const std::string member =
        place == site::check_member_path ? splitter.member_path : full_member_path(splitter);
    const std::string& collection = splitter.collection_path;
    std::string need;
    if (failure_number == common::failure::path_not_found) {
        need = "the output folder " + splitter.output_directory + " must exist";
    } else if (failure_number == common::failure::bad_file_name) {
        need = "a member's name must be a DOS file name that keeps it inside " + splitter.output_directory;
    }
    switch (place) {
        case site::open_collection:
            if (failure_number == common::failure::path_not_found) {
                need.clear();
            }
            return {FailureSubject::file, "opening the collection", collection, need};
        case site::read_line:
            if (failure_number == common::failure::out_of_string_space) {
                need = "a line holds at most 32,767 bytes and ends in CR LF or CR";
            } else if (failure_number == common::failure::input_past_end) {
                need = "the collection is empty or begins with the byte 1Ah";
            }
            return {FailureSubject::file, "reading a line of the collection", collection, need};
        case site::test_collection_end:
            return {FailureSubject::file, "reading the collection", collection, need};
        case site::check_member_path:
            return {FailureSubject::none, "checking the path of member", member, need};
        case site::open_member:
            return {FailureSubject::file, "opening member", member, need};
        case site::close_member_before_start:
        case site::close_member_at_end:
            return {FailureSubject::file, "closing member", member, need};
        case site::write_member_line:
            return {FailureSubject::file, "writing to member", member, need};
        case site::print_summary:
            return {FailureSubject::standard_output, "printing the summary", "", ""};
        default:
            // Closing the files at the end, or what is left open after a failure.
            if (splitter.member_open) {
                return {FailureSubject::file, "closing member", member, need};
            }
            return {FailureSubject::file, "closing the collection", collection, need};
    }
}

// A START line: the member open before it is closed, and the one it names is opened. Kept out of
// the line loop, which runs for every line, as a call of its own.
void start_member(common::Program& program, Splitter& splitter, std::string_view line) {
    TextFiles& files = splitter.files;
    if (splitter.member_open) {
        common::at_call_site(program, site::close_member_before_start);
        close_file(files, member_number);
    }
    splitter.member_open = true;
    splitter.copy = false;
    splitter.member_path = splitter.output_directory;
    splitter.member_path += line.substr(start_marker.size());
    common::at_call_site(program, site::check_member_path);
    std::string full_path = check_member_path(splitter);
    common::at_call_site(program, site::open_member);
    open_full_path_for_writing(files, std::move(full_path), member_number);
    ++splitter.written_count;
}

void split_collection(common::Program& program, Splitter& splitter) {
    TextFiles& files = splitter.files;
    common::at_call_site(program, site::open_collection);
    open_for_reading(files, splitter.collection_path, collection_number);
    for (;;) {
        if (splitter.reads_begun < 2) {
            ++splitter.reads_begun;
        }
        // The line lies where the file layer holds it until the next read.
        const std::string_view line = common::call_at_site(program, site::read_line, [&] {
            return read_file_line(files, collection_number);
        });
        if (splitter.reads_begun == 1) {
            splitter.first_line_has_line_feed = line.find('\n') != std::string_view::npos;
        }
        const LineKind kind = classify_line(line);
        if (kind == LineKind::start) {
            start_member(program, splitter, line);
        } else if (kind == LineKind::end) {
            if (splitter.member_open) {
                common::at_call_site(program, site::close_member_at_end);
                close_file(files, member_number);
            }
            splitter.member_open = false;
            splitter.copy = false;
        } else {
            splitter.copy = true;
        }
        if (splitter.copy && splitter.member_open) {
            common::call_at_site(program, site::write_member_line,
                                 [&] { write_file_line(files, member_number, line); });
        }
        if (common::call_at_site(program, site::test_collection_end,
                                 [&] { return file_at_end(files, collection_number); })) {
            break;
        }
    }
    note_line_ends(splitter);
    common::at_call_site(program, site::print_summary);
    common::print_number(program, splitter.written_count);
    common::print_item(program, "batch files in ");
    common::print_item(program, splitter.collection_path);
    common::print_item(program, " written to ");
    common::print_item(program, splitter.output_directory);
    common::print_line_end(program);
    common::at_call_site(program, site::close_all);
    close_all_files(files);
}

}  // namespace

int run_quarneld() {
    common::Program program;
    program.module_name = "QUARNELD";
    program.data_bytes = data_bytes;
    program.end_step_site = site::end_step;
    Splitter splitter;
    program.describe_failure = [&](std::uint16_t place, int failure_number) {
        return describe_failure(splitter, place, failure_number);
    };
    return common::run_program(
        program, [&] { split_collection(program, splitter); }, [&] { close_all_files(splitter.files); });
}

}  // namespace splitter
