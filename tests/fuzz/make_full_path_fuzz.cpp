// Fuzz target: make_full_path on arbitrary names, on a simulated machine whose current drive and
// directory the input's first byte chooses. The answer is either a refusal through the program's
// failure type with "Bad file name" or "Device unavailable", or a full path of at most 129
// characters: a drive, a backslash, then upper-case components without "." and ".." among them,
// each base name of at most eight characters with at most one dot, no wildcard in the last one
// (unless the path ends in a separator, whose empty last component holds none), and
// a path that make_full_path gives back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "fuzz/fuzz_check.h"
#include "platform/sim/files_control.h"
#include "platform/sim/machine.h"
#include "splitter/text_files.h"

namespace {

namespace sim = platform::sim;
using fuzz_support::check;

// Current directories to start from: the root, a short one and one of 63 characters, the longest
// DOS keeps, so that relative names reach the length limit quickly.
const std::vector<std::string>& current_directories() {
    static const std::vector<std::string> directories{
        "",
        "BATCH",
        "ABCDEFGH.IJK\\LMNOPQRS.TUV\\WXYZ0123.456\\789ABCDE.FGH\\IJKLMNOP.QRS",
    };
    return directories;
}

bool is_refused_character(unsigned char c) {
    constexpr std::string_view refused = "\"+,:;<=>[]|/";
    return c < 0x20 || c >= 0x7F || refused.find(static_cast<char>(c)) != std::string_view::npos;
}

// The components of a full path after "X:\"; a path that ends in a separator ends in an empty
// component.
std::vector<std::string_view> components_of(std::string_view path) {
    std::vector<std::string_view> components;
    path.remove_prefix(3);
    while (!path.empty()) {
        const std::size_t cut = path.find('\\');
        components.push_back(path.substr(0, cut));
        if (cut == std::string_view::npos) {
            break;
        }
        path.remove_prefix(cut + 1);
    }
    return components;
}

void check_full_path(std::string_view name, const std::string& full) {
    check(full.size() <= splitter::longest_full_path, "a full path holds at most 129 characters");
    check(full.size() >= 3 && full[1] == ':' && full[2] == '\\',
          "a full path begins with a drive and a backslash");
    const bool named_drive = name.size() >= 2 && name[1] == ':';
    if (!named_drive) {
        check(full[0] >= 'A' && full[0] <= 'Z', "the current drive is a letter");
    }
    for (std::size_t i = 0; i < full.size(); ++i) {
        const auto c = static_cast<unsigned char>(full[i]);
        check(c < 'a' || c > 'z', "a full path is upper case");
        if (i >= 2) {
            check(!is_refused_character(c), "a full path holds no character a name may not hold");
        }
    }
    const std::vector<std::string_view> components = components_of(full);
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string_view component = components[i];
        check(component != "." && component != "..", "no \".\" or \"..\" component is left");
        check(!component.starts_with(".."), "no component begins with two dots");
        const std::size_t dot = component.find('.');
        check(component.substr(0, dot).size() <= 8, "a base name holds at most eight characters");
        if (dot != std::string_view::npos) {
            check(component.find('.', dot + 1) == std::string_view::npos, "a component holds one dot at most");
        }
        // A path that ends in a separator ends in an empty last component, which holds nothing.
        if (i + 1 == components.size() && !full.ends_with('\\')) {
            check(component.find_first_of("*?") == std::string_view::npos, "the last component holds no wildcard");
        }
    }
    try {
        check(splitter::make_full_path(full) == full, "a full path is its own full path");
    } catch (const common::Failure&) {
        check(false, "a full path is accepted again");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    sim::reset();
    const std::uint8_t setup = data[0];
    const std::string& directory = current_directories()[(setup & 0x0F) % current_directories().size()];
    const char drive = (setup & 0x10) != 0 ? 'D' : 'C';
    if (!directory.empty()) {
        sim::add_directory(std::string(1, drive) + ":\\" + directory);
        sim::set_current_directory(drive, "\\" + directory);
    }
    sim::set_current_drive(drive);
    const std::string_view name = fuzz_support::input_bytes(data + 1, size - 1);

    try {
        const std::string full = splitter::make_full_path(name);
        check_full_path(name, full);
    } catch (const common::Failure& failure) {
        check(failure.number == common::failure::bad_file_name ||
                  failure.number == common::failure::device_unavailable,
              "make_full_path refuses with \"Bad file name\" or \"Device unavailable\"");
    }
    return 0;
}
