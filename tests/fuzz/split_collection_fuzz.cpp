// Fuzz target: the whole splitter on a simulated machine whose C:\BATFILES holds the input bytes.
// A small model of its own reads the collection's lines and follows the START and END lines; the
// run must open exactly the members the model names, in order, leave each member file with exactly
// the content lines handed to it (each ended by CR LF), end through the end step with exit code 0
// and no handle open, and print either the summary line or one failure report that fits where the
// model says the run stopped. An input that begins with the byte FDh and two more bytes gives
// drive D: room for only that many bytes (low byte first) before the collection's bytes: then the
// run may also end with "Disk full", after which the member being written holds the start of its
// lines.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "fuzz/fuzz_check.h"
#include "platform/sim/console_control.h"
#include "platform/sim/files_control.h"
#include "platform/sim/machine.h"
#include "splitter/quarneld.h"
#include "splitter/text_files.h"
#include "support/failure_report.h"

namespace {

namespace sim = platform::sim;
using fuzz_support::check;

constexpr std::string_view collection_path = "C:\\BATFILES";
constexpr std::string_view output_directory = "D:\\BATCH\\";
constexpr std::size_t longest_line = 32767;

// The places in the main routine that a failure report can name, as the splitter numbers them.
constexpr std::string_view read_line_site = "0051";
constexpr std::string_view close_before_start_site = "0083";
constexpr std::string_view check_path_site = "00B2";
constexpr std::string_view open_member_site = "00C6";
constexpr std::string_view write_line_site = "011D";
constexpr std::string_view close_at_end_site = "00F4";
constexpr std::string_view close_all_site = "0189";

// The first byte of an input that limits the room on drive D:.
constexpr unsigned char disk_room_mark = 0xFD;

// The collection's lines as the file layer hands them out: cut at the first 1Ah; a line ends at
// CR or CR LF or at the end; an LF belongs to the line, with the LFs right after it and one CR
// right after those; NUL bytes are dropped. A line longer than a text can hold stops the reading.
struct ModelLines {
    std::vector<std::string> lines;
    bool too_long = false;  // the line after the last one in lines cannot be held
};

ModelLines model_lines(std::string_view bytes) {
    const std::size_t mark = bytes.find('\x1A');
    if (mark != std::string_view::npos) {
        bytes = bytes.substr(0, mark);
    }
    ModelLines model;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::string line;
        while (at < bytes.size()) {
            const char byte = bytes[at++];
            if (byte == '\r') {
                if (at < bytes.size() && bytes[at] == '\n') {
                    ++at;
                }
                break;
            }
            if (byte == '\n') {
                line += '\n';
                while (at < bytes.size() && bytes[at] == '\n') {
                    line += bytes[at++];
                }
                if (at < bytes.size() && bytes[at] == '\r') {
                    line += bytes[at++];
                }
                continue;
            }
            if (byte != '\0') {
                line += byte;
            }
        }
        if (line.size() > longest_line) {
            model.too_long = true;
            return model;
        }
        model.lines.push_back(std::move(line));
    }
    return model;
}

// Whether the line begins with the marker, letters compared without regard to case.
bool begins_with_marker(std::string_view line, std::string_view marker) {
    if (line.size() < marker.size()) {
        return false;
    }
    for (std::size_t i = 0; i < marker.size(); ++i) {
        char c = line[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != marker[i]) {
            return false;
        }
    }
    return true;
}

// One member as the model follows it.
struct ModelMember {
    std::string full_path;
    std::string content;  // its lines, each with CR LF
    bool device = false;  // DOS took the name for a character device: there is no file to check
};

// The full path the splitter must open for a START line's name, or the failure that refuses it.
struct MemberPath {
    std::optional<std::string> full_path;
    int failure = 0;
};

MemberPath member_path(std::string_view name) {
    std::string path(output_directory);
    path += name;
    try {
        std::string full = splitter::make_full_path(path);
        if (!full.starts_with(output_directory)) {
            return {std::nullopt, common::failure::bad_file_name};
        }
        return {std::move(full), 0};
    } catch (const common::Failure& failure) {
        return {std::nullopt, failure.number};
    }
}

// The member paths the program opened for writing, in order, from the machine's call log.
std::vector<std::string> opened_member_paths() {
    std::vector<std::string> paths;
    for (const sim::Call& call : sim::machine().calls) {
        if (call.service == "open" && call.error == 0 && call.path != collection_path) {
            paths.push_back(call.path);
        }
    }
    return paths;
}

// How the run must have ended, as the model sees it.
struct Expected {
    std::vector<ModelMember> opened;
    std::optional<std::string> site;  // the failure's place; nothing for the summary line
    int failure = 0;                  // the failure number when the model knows it
};

// Follows the main routine over the model's lines. Whether an open or a device's write succeeds
// depends on DOS; the opens that the log shows and the place the report names settle those.
Expected follow_collection(const ModelLines& model, std::size_t opens_done,
                           const std::optional<std::string>& reported_site) {
    Expected expected;
    if (model.lines.empty() && !model.too_long) {
        expected.site = read_line_site;
        expected.failure = common::failure::input_past_end;
        return expected;
    }
    bool member_open = false;
    for (const std::string& line : model.lines) {
        if (begins_with_marker(line, "START ")) {
            member_open = false;
            const MemberPath path = member_path(std::string_view(line).substr(6));
            if (!path.full_path) {
                expected.site = check_path_site;
                expected.failure = path.failure;
                return expected;
            }
            if (expected.opened.size() == opens_done) {
                expected.site = open_member_site;
                return expected;
            }
            ModelMember member;
            member.full_path = *path.full_path;
            member.device = !sim::resolved_path(member.full_path).starts_with(output_directory);
            expected.opened.push_back(std::move(member));
            member_open = true;
        } else if (begins_with_marker(line, "END ")) {
            member_open = false;
        } else if (member_open) {
            ModelMember& member = expected.opened.back();
            if (member.device && reported_site == write_line_site && expected.opened.size() == opens_done) {
                // A device that is not ready refuses the first line written to it.
                expected.site = write_line_site;
                return expected;
            }
            member.content += line;
            member.content += "\r\n";
        }
    }
    if (model.too_long) {
        expected.site = read_line_site;
        expected.failure = common::failure::out_of_string_space;
    }
    return expected;
}

// The failure report that ends the output, if one does. What a member named CON wrote may come
// before it, so the report is looked for from the end.
std::optional<test_support::FailureReport> closing_report(std::string_view output) {
    const std::size_t module_at = output.rfind(" in module ");
    if (module_at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t start = output.rfind("\r\n", module_at);
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    return test_support::parse_failure_report(output.substr(start));
}

std::string summary_line(std::size_t count) {
    return " " + std::to_string(count) + " batch files in C:\\BATFILES written to D:\\BATCH\\\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sim::reset();
    sim::add_directory("D:\\BATCH");
    // Standard input is not the console, so a failure report is not followed by the return
    // prompt, which would wait for a key.
    sim::redirect_standard_input("");
    std::string_view bytes = fuzz_support::input_bytes(data, size);
    if (size >= 3 && data[0] == disk_room_mark) {
        sim::set_disk_room('D', static_cast<std::size_t>(data[1]) | static_cast<std::size_t>(data[2]) << 8);
        bytes.remove_prefix(3);
    }
    sim::add_file(collection_path, std::string(bytes));

    const int exit_code = splitter::run_quarneld();

    check(exit_code == 0, "the splitter ends with exit code 0");
    check(sim::open_program_handles().empty(), "the end step closes every file");
    check(!sim::machine().dos.critical_handler_installed, "the end step removes the critical-error handler");
    check(sim::machine().console.break_checking, "the end step puts Ctrl+C checking back");

    const std::vector<std::string> opened = opened_member_paths();
    const std::string& output = sim::machine().console.output;
    const auto report = closing_report(output);
    const std::optional<std::string> site = report ? std::optional<std::string>(report->offset) : std::nullopt;
    const Expected expected = follow_collection(model_lines(bytes), opened.size(), site);
    // A full disk can stop the run at a write-out of the member being written: in a line, at its
    // close before the next START or at an END, or at the close after the summary line.
    const bool disk_full = report && report->message == "Disk full";
    if (disk_full) {
        check(!expected.opened.empty(), "the disk fills up only while a member is written");
        check(report->offset == write_line_site || report->offset == close_before_start_site ||
                  report->offset == close_at_end_site || report->offset == close_all_site,
              "the disk fills up at a write-out of a member", output);
    }

    check(expected.opened.size() == opened.size(), "the run opens as many members as the model");
    bool console_member = false;
    for (std::size_t i = 0; i < opened.size(); ++i) {
        check(opened[i] == expected.opened[i].full_path, "the members are opened in the model's order");
        console_member = console_member || sim::resolved_path(opened[i]) == "CON";
    }

    // What a member named CON writes shows on the console before the summary or the report.
    if (disk_full) {
        const std::string report_text = output.substr(output.rfind("\r\n", output.rfind(" in module ")));
        check(console_member || output == report_text ||
                  (report->offset == close_all_site &&
                   output == summary_line(expected.opened.size()) + report_text),
              "a full disk prints its report, after the summary line only at the last close", output);
    } else if (expected.site) {
        check(report.has_value(), "a run that stops ends with a failure report", output);
        check(console_member || test_support::parse_failure_report(output).has_value(),
              "a run that stops prints one failure report and nothing else", output);
        check(report->module == "QUARNELD", "the report names the splitter");
        check(report->offset == *expected.site, "the report names the place where the model stops", output);
        if (expected.failure != 0) {
            check(report->message == common::message_text(expected.failure),
                  "the report gives the model's message");
        }
        if (*expected.site == check_path_site) {
            check(report->message == "Bad file name" || report->message == "Device unavailable",
                  "a refused member name is a bad name");
        }
    } else if (!console_member) {
        check(output == summary_line(expected.opened.size()),
              "a whole run prints only the summary line with the member count", output);
    } else {
        // The summary's items follow the console's column, so only its last item is certain.
        check(output.ends_with("D:\\BATCH\\\r\n"), "a whole run ends with the summary line", output);
    }
    // Without a full disk, closing a member cannot fail on the simulated disks.
    check(disk_full || !report || report->offset != close_before_start_site, "closing a member does not fail");

    // The member files: the last member written under each name, exactly, and nothing else; after
    // a full disk the last member opened holds the start of its lines.
    std::map<std::string, std::string> wanted;
    std::string cut_member;
    for (const ModelMember& member : expected.opened) {
        if (!member.device) {
            wanted[sim::resolved_path(member.full_path)] = member.content;
        }
    }
    if (disk_full && !expected.opened.back().device) {
        cut_member = sim::resolved_path(expected.opened.back().full_path);
    }
    std::map<std::string, std::string> found;
    for (const std::string& name : sim::directory_names("D:\\BATCH")) {
        const std::string path = std::string(output_directory) + name;
        const std::optional<std::string> member_bytes = sim::file_bytes(path);
        check(member_bytes.has_value(), "the output directory holds only member files");
        found[sim::resolved_path(path)] = *member_bytes;
    }
    if (!cut_member.empty() && found.contains(cut_member) && wanted.contains(cut_member)) {
        check(wanted[cut_member].starts_with(found[cut_member]),
              "the member being written when the disk filled holds the start of its lines", found[cut_member]);
        found.erase(cut_member);
        wanted.erase(cut_member);
    }
    check(found == wanted, "every member file holds exactly its content lines with CR LF");
    check(sim::file_bytes(collection_path) == std::string(bytes), "the collection is left as it was");
    return 0;
}
